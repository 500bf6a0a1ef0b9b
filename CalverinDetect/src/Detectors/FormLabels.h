// Generated from the label table; the order is the scan order within a mapping.
#pragma once
#include <string>
#include <vector>

namespace calverin::detect::form_labels {

// Entries are written in lower case and without a trailing colon, in this list and the others
// here, so page text has to be brought to the same form before an exact comparison can succeed.
// The order is not longest first: "name" stands ahead of "full name", so a search that stops at
// the first partial hit would settle on the shorter label.
inline const std::vector<std::string>& personalName() {
  // Built on the first call and shared from then on. The language runs this initialisation once
  // even if several threads arrive together, and since the function is inline all translation
  // units use the same vector. The other lists work the same way.
  static const std::vector<std::string> labels = {
      "name", "full name", "first name", "last name", "surname", "forename", "given name", "given names",
      "family name", "patient name", "employee name", "client name", "customer name", "cardholder",
      "cardholder name", "account holder", "contact person", "nom", "prénom", "nom complet", "nom de famille",
      "titulaire", "nom du titulaire", "vorname", "nachname", "familienname", "vollständiger name",
      "karteninhaber", "kontoinhaber", "nombre", "nombre completo", "apellido", "apellidos",
      "nombre del titular", "nome", "nome completo", "sobrenome", "apelido", "cognome", "nome e cognome",
      "nominativo", "intestatario", "titolare", "naam", "voornaam", "achternaam", "volledige naam",
      "rekeninghouder", "namn", "förnamn", "efternamn", "fullständigt namn", "kontohavare", "navn", "fornavn",
      "efternavn", "fulde navn", "etternavn", "fullt navn", "førenamn", "etternamn", "fullt namn", "imię",
      "nazwisko", "imię i nazwisko", "posiadacz", "właściciel rachunku", "jméno", "příjmení",
      "jméno a příjmení", "celé jméno", "držitel", "nume", "prenume", "nume complet", "adı", "soyad",
      "soyadı", "ad soyad", "adı soyadı", "ad-soyad", "isim", "isim soyisim", "adi", "soyadi", "adi soyadi",
      "nama", "nama lengkap", "nama depan", "nama belakang", "nama penuh", "pemegang kartu", "họ và tên",
      "họ tên", "tên", "tên đầy đủ", "chủ thẻ", "имя", "фамилия", "отчество", "фио", "ф.и.о.", "полное имя",
      "имя и фамилия", "владелец", "ім'я", "ім’я", "прізвище", "по батькові", "піб", "повне ім'я", "власник",
      "الاسم", "الاسم الكامل", "اسم", "الاسم الأول", "اسم العائلة", "اللقب", "اسم صاحب البطاقة", "שם",
      "שם מלא", "שם פרטי", "שם משפחה", "בעל הכרטיס", "ชื่อ", "ชื่อ-นามสกุล", "ชื่อ-สกุล", "ชื่อนามสกุล",
      "นามสกุล", "ชื่อเต็ม", "氏名", "名前", "お名前", "フリガナ", "名義", "口座名義", "担当", "担当者", "이름", "성명", "성함", "예금주",
      "담당자", "姓名", "名字", "全名", "户名", "持卡人", "联系人", "戶名", "聯絡人", "聯繫人",
  };
  // Handing out a reference avoids copying the strings. It stays valid until static objects are
  // destroyed at exit, so callers may keep it but should not use it from the destructor of another
  // static.
  return labels;
}

// Phrases that lead straight into the date, such as "née le" or "nato il", stand beside true field
// names, with a separate entry for each gender. Some also appear without their diacritics ("doğum
// tarihi" and "dogum tarihi"). The full stops in "geb." and "д.р." are part of the label, so
// stripping punctuation from the page text alone would stop these from matching.
inline const std::vector<std::string>& dateOfBirth() {
  static const std::vector<std::string> labels = {
      "date of birth", "dob", "d.o.b", "d.o.b.", "birth date", "birthdate", "born", "birthday",
      "date de naissance", "né le", "née le", "né(e) le", "geburtsdatum", "geboren am", "geb.", "geburtstag",
      "fecha de nacimiento", "f. nacimiento", "nacido el", "nacida el", "data de nascimento", "nascido em",
      "nascida em", "data di nascita", "nato il", "nata il", "geboortedatum", "geboren op", "födelsedatum",
      "född", "fødselsdato", "født", "fødd", "data urodzenia", "urodzony", "urodzona", "datum narození",
      "narozen", "narozena", "data nașterii", "data nasterii", "născut", "născută", "doğum tarihi",
      "d. tarihi", "dogum tarihi", "tanggal lahir", "tgl lahir", "tgl. lahir", "tarikh lahir", "ngày sinh",
      "ngày tháng năm sinh", "sinh ngày", "дата рождения", "д.р.", "дата народження", "تاريخ الميلاد",
      "تاريخ الولادة", "مواليد", "תאריך לידה", "วันเกิด", "วันเดือนปีเกิด", "วัน/เดือน/ปีเกิด", "生年月日", "誕生日",
      "생년월일", "생일", "出生日期", "生日", "出生年月日",
  };
  return labels;
}

// The spaced, joined and hyphenated spellings are separate entries because a plain string
// comparison treats them as three different labels. German and French bank code labels share the
// list with the English ones.
inline const std::vector<std::string>& sortCode() {
  static const std::vector<std::string> labels = {
      "sort code", "sortcode", "sort-code", "routing number", "branch code", "bankleitzahl", "code guichet",
  };
  return labels;
}

// Only labels for numbers belong here; "patient name" sits in personalName(), so the word
// "patient" alone does not decide which list applies.
inline const std::vector<std::string>& healthService() {
  static const std::vector<std::string> labels = {
      "nhs number", "nhs no", "nhs", "patient no", "patient id", "patient number",
  };
  return labels;
}

// These labels introduce staff identifiers. "employee name" is in personalName() and "employer" in
// organisation(), so a match on a shared prefix would confuse the three.
inline const std::vector<std::string>& employee() {
  static const std::vector<std::string> labels = {
      "employee id", "employee no", "staff id", "staff no", "staff number", "badge no", "badge number",
      "worker id",
  };
  return labels;
}

// Passport, tax, social security and national identity labels share one list, so a match does not
// tell which kind of document follows. Short entries such as "rg" and "nie" also occur inside
// ordinary words ("large", "niece"), which makes the list fit for comparing whole labels, not for
// substring search. The backslash in the Hebrew abbreviation only escapes the quote for C++; the
// stored label contains a plain double quote.
inline const std::vector<std::string>& identityDocument() {
  static const std::vector<std::string> labels = {
      "id number", "id no", "id no.", "national id", "national id number", "passport number", "passport no",
      "passport", "tax id", "ssn", "social security number", "national insurance number", "ni number",
      "driver's license", "driving licence number", "numéro d'identité", "numéro de sécurité sociale",
      "n° de sécurité sociale", "numéro fiscal", "passeport", "n° passeport", "nir", "ausweisnummer",
      "personalausweisnummer", "reisepassnummer", "steuer-id", "steuernummer", "sozialversicherungsnummer",
      "steuerliche identifikationsnummer", "dni", "nie", "nif", "número de documento", "pasaporte",
      "número de pasaporte", "cpf", "rg", "número de identificação", "passaporte", "codice fiscale",
      "carta d'identità", "numero documento", "passaporto", "bsn", "burgerservicenummer", "paspoortnummer",
      "documentnummer", "personnummer", "passnummer", "cpr-nummer", "cpr", "pasnummer", "fødselsnummer",
      "pesel", "nip", "numer dowodu", "nr dowodu", "numer paszportu", "rodné číslo",
      "číslo občanského průkazu", "číslo pasu", "cnp", "cod numeric personal", "tc kimlik no",
      "t.c. kimlik no", "tc kimlik numarası", "tc kimlik numarasi", "kimlik no", "pasaport no", "nik",
      "no. ktp", "nomor ktp", "npwp", "nomor paspor", "no. mykad", "mykad", "no. kp", "no. k/p",
      "no. kad pengenalan", "no. pasport", "số cmnd", "số cccd", "căn cước", "số căn cước công dân",
      "số hộ chiếu", "паспорт", "номер паспорта", "серия и номер", "снилс", "инн", "рнокпп", "іпн",
      "الرقم القومي", "رقم الهوية", "الهوية الوطنية", "رقم جواز السفر", "السجل المدني", "رقم الإقامة",
      "מספר זהות", "ת.ז.", "ת\"ז", "תעודת זהות", "מספר דרכון", "เลขประจำตัวประชาชน", "เลขบัตรประชาชน",
      "หนังสือเดินทาง", "マイナンバー", "個人番号", "旅券番号", "パスポート番号", "運転免許証番号", "주민등록번호", "여권번호", "외국인등록번호", "운전면허번호",
      "身份证号", "身份证号码", "公民身份号码", "护照号码", "证件号码", "身分證字號", "身分證號碼", "身份證號碼", "護照號碼", "證件號碼", "統一證號",
  };
  return labels;
}

// These labels say that an identifier follows but not whose it is. "ref" is also the start of
// "reference" and the end of "booking ref", so a partial comparison would hit several entries for
// one label.
inline const std::vector<std::string>& reference() {
  static const std::vector<std::string> labels = {
      "reference", "ref", "reference no", "reference number", "reg no", "registration", "registration number",
      "booking ref", "order no", "order number",
  };
  return labels;
}

// British and American spellings both need an entry, as nothing here folds "organisation" and
// "organization" together. The labels are all English, unlike those for names and addresses.
inline const std::vector<std::string>& organisation() {
  static const std::vector<std::string> labels = {
      "company", "employer", "organisation", "organization", "firm", "institution", "school", "university",
      "hospital", "clinic",
  };
  return labels;
}

// One spelling can serve several languages: "adresse" is French, German and Danish, so it appears
// once. "straße" and "strasse" are both needed because lowercasing the printed form "STRASSE"
// gives "strasse", never the spelling with ß.
inline const std::vector<std::string>& address() {
  static const std::vector<std::string> labels = {
      "address", "home address", "postal address", "street address", "billing address", "shipping address",
      "residential address", "mailing address", "address line 1", "registered address",
      "correspondence address", "adresse", "adresse postale", "domicile", "adresse de facturation",
      "adresse de livraison", "anschrift", "wohnanschrift", "straße", "strasse", "wohnort",
      "rechnungsadresse", "lieferadresse", "dirección", "domicilio", "dirección postal", "endereço", "morada",
      "endereço residencial", "indirizzo", "residenza", "adres", "woonadres", "postadres", "adress",
      "gatuadress", "postadress", "bostadsadress", "bopæl", "bostedsadresse", "adres zamieszkania", "ulica",
      "adresa", "bydliště", "trvalé bydliště", "adresă", "domiciliu", "ikamet adresi", "ev adresi", "alamat",
      "alamat rumah", "alamat lengkap", "địa chỉ", "địa chỉ nhà", "nơi ở", "nơi thường trú", "адрес",
      "адрес проживания", "место жительства", "адрес регистрации", "адреса", "місце проживання", "العنوان",
      "عنوان", "عنوان السكن", "مكان الإقامة", "כתובת", "כתובת מגורים", "ที่อยู่", "ที่อยู่ปัจจุบัน", "住所",
      "現住所", "所在地", "주소", "거주지", "地址", "住址", "家庭住址", "通讯地址", "居住地址", "通訊地址",
  };
  return labels;
}

}  // namespace calverin::detect::form_labels
