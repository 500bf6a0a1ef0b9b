"""Synthetic multilingual text with entity marks, for training and measuring the student model.

Sources (all generated, no real persons):
  - python3-fake-factory (Faker 0.9.3, Expat licence, Debian package python3-fake-factory):
    names, companies, cities, street addresses, post codes, jobs, dates per locale.
  - Sentence templates written for this project (letters, e-mails, forms, contracts, court and
    council documents), in this file (training) and in bench_templates.py (benchmark only).
  - Common words from Debian's spelling word lists (wamerican, wdutch, wngerman, wfrench,
    wspanish, witalian; training only): ordinary words around and without entities, so that an
    unfamiliar word at the start of a sentence is not read as a name. The Spanish list holds
    mostly stems, so its verbs and nouns are also inflected here.
  - Function words (articles, prepositions, pronouns, conjunctions) written for this project, for
    sentences of rough grammar built from the word lists around entities.
Text is split into words exactly as the detector splits it (see words()).
"""
import random
import re
import unicodedata

from faker import Faker

LABELS = ["person", "organization", "location", "address", "reference number", "date", "occupation",
          "amount of money"]
SLOT = {"P": 0, "O": 1, "L": 2, "A": 3, "R": 4, "D": 5, "J": 6, "M": 7}

LOCALES = {"en": "en_GB", "nl": "nl_NL", "de": "de_DE", "fr": "fr_FR", "es": "es_ES", "it": "it_IT"}

SPACES = set("\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}


def _wordchar(c):
    return c == "_" or unicodedata.category(c)[0] in "LN"


def words(text):
    """(word, start, end) in code points, as the detector's splitter cuts them."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in SPACES:
            i += 1
            continue
        if _wordchar(c):
            j = i
            while j < n and _wordchar(text[j]):
                j += 1
            while j + 1 < n and text[j] in "-_" and _wordchar(text[j + 1]):
                j += 1
                while j < n and _wordchar(text[j]):
                    j += 1
            out.append((text[i:j], i, j))
            i = j
        else:
            out.append((c, i, i + 1))
            i += 1
    return out


class Filler:
    """Slot values for one language. `foreign` is the share of person names made of a given name
    and a surname of any Faker locale written in Latin letters (names come from everywhere), and
    `lower` the share written in lower case (as some people write their own), `upper` the share
    written in capitals (copy lists, forms)."""

    def __init__(self, lang, seed, foreign=0.0, lower=0.0, upper=0.0):
        self.lang = lang
        self.fake = Faker(LOCALES[lang])
        self.fake.seed_instance(seed) if hasattr(self.fake, "seed_instance") else self.fake.seed(seed)
        self.rng = random.Random(seed)
        self.foreign = foreign
        self.lower = lower
        self.upper = upper

    def person(self):
        name = self._person()
        if self.lower and self.rng.random() < self.lower:
            return name.lower()
        # Drawn only when asked for, so that models trained without it draw the same names.
        return name.upper() if self.upper and self.rng.random() < self.upper else name

    def _person(self):
        f, r = self.fake, self.rng
        if self.foreign and r.random() < self.foreign:
            given, family = world_names()
            parts = [r.choice(given)]
            if r.random() < 0.15:
                parts.append(r.choice(given))
            parts.append(r.choice(family))
            if r.random() < 0.1:
                parts[-1] = parts[-1] + "-" + r.choice(family)
            return " ".join(parts) if r.random() < 0.85 else parts[-1]
        k = r.random()
        if k < 0.55:
            return f.name()
        if k < 0.75:
            return f.first_name() + " " + f.last_name()
        if k < 0.85:
            return f.last_name()
        if k < 0.93:
            return f.first_name()[0] + ". " + f.last_name()
        return (f.prefix() + " " if hasattr(f, "prefix") else "") + f.last_name()

    def organization(self):
        r = self.rng
        if r.random() < 0.2:
            return self.fake.last_name() + " " + r.choice(ORG_WORDS[self.lang])
        if r.random() < 0.15:
            return r.choice(PUBLIC_BODIES[self.lang]) + " " + self.fake.city()
        return self.fake.company()

    def location(self):
        r = self.rng
        if r.random() < 0.15:
            return self.fake.country()
        return self.fake.city()

    def address(self):
        f, r = self.fake, self.rng
        if r.random() < 0.5:
            return f.street_address()
        return f.address().replace("\n", ", ")

    def reference(self):
        r = self.rng
        d = lambda n: "".join(r.choice("0123456789") for _ in range(n))
        u = lambda n: "".join(r.choice("ABCDEFGHJKLMNPRSTUVWXYZ") for _ in range(n))
        return r.choice([f"{d(4)}/{d(5)}", f"{u(2)}-{d(3)}-{d(2)}", f"{u(3)}{d(6)}", f"{d(2)}.{d(3)}.{d(3)}",
                         f"{u(1)}{d(7)}", f"{d(4)}-{u(2)}-{d(4)}", f"{u(2)} {d(4)} {d(4)}"])

    def date(self):
        r = self.rng
        dt = self.fake.date_time_between(start_date="-80y", end_date="+2y")
        month = MONTHS[self.lang][dt.month - 1]
        return r.choice([dt.strftime("%d.%m.%Y"), dt.strftime("%d-%m-%Y"), dt.strftime("%d/%m/%Y"),
                         dt.strftime("%Y-%m-%d"), f"{dt.day} {month} {dt.year}",
                         f"{dt.day} {month.capitalize() if self.lang != 'en' else month} {dt.year}"])

    def occupation(self):
        return self.rng.choice(JOBS[self.lang]) if self.rng.random() < 0.6 else self.fake.job()

    def money(self):
        r = self.rng
        amount = r.choice([f"{r.randint(1, 999)}", f"{r.randint(1, 99)}.{r.randint(100, 999)}",
                           f"{r.randint(1, 9999)},{r.randint(0, 99):02d}", f"{r.randint(1, 999)}.{r.randint(0, 99):02d}"])
        return r.choice([f"€ {amount}", f"EUR {amount}", f"{amount} euro", f"£{amount}", f"{amount} EUR",
                         f"{amount} euros", f"{amount} Euro", f"{amount} €"])

    def value(self, slot):
        return [self.person, self.organization, self.location, self.address, self.reference, self.date,
                self.occupation, self.money][SLOT[slot]]()


ORG_WORDS = {"en": ["Solicitors", "Ltd", "Holdings", "Trust"], "nl": ["Advocaten", "B.V.", "Holding", "Stichting"],
             "de": ["GmbH", "AG", "Rechtsanwälte", "Stiftung"], "fr": ["SARL", "Avocats", "SA", "Fondation"],
             "es": ["S.L.", "Abogados", "S.A.", "Fundación"], "it": ["S.r.l.", "Avvocati", "S.p.A.", "Fondazione"]}
PUBLIC_BODIES = {"en": ["Borough Council of", "County Court at"], "nl": ["Gemeente", "Rechtbank"],
                 "de": ["Stadt", "Amtsgericht"], "fr": ["Mairie de", "Tribunal judiciaire de"],
                 "es": ["Ayuntamiento de", "Juzgado de"], "it": ["Comune di", "Tribunale di"]}
MONTHS = {
    "en": "January February March April May June July August September October November December".split(),
    "nl": "januari februari maart april mei juni juli augustus september oktober november december".split(),
    "de": "Januar Februar März April Mai Juni Juli August September Oktober November Dezember".split(),
    "fr": "janvier février mars avril mai juin juillet août septembre octobre novembre décembre".split(),
    "es": "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre".split(),
    "it": "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre".split(),
}
JOBS = {"en": ["teacher", "nurse", "solicitor", "engineer", "plumber"], "nl": ["leraar", "verpleegkundige", "advocaat", "ingenieur", "loodgieter"],
        "de": ["Lehrer", "Krankenpfleger", "Rechtsanwalt", "Ingenieur", "Klempner"], "fr": ["enseignant", "infirmière", "avocat", "ingénieur", "plombier"],
        "es": ["profesor", "enfermera", "abogado", "ingeniero", "fontanero"], "it": ["insegnante", "infermiere", "avvocato", "ingegnere", "idraulico"]}

SLOT_RE = re.compile(r"\{([POLARDJM])\}")


def fill(template, filler):
    """Text and entity spans (label index, start, end in code points) of one template."""
    text, spans, pos = "", [], 0
    for m in SLOT_RE.finditer(template):
        text += template[pos:m.start()]
        value = filler.value(m.group(1))
        spans.append((SLOT[m.group(1)], len(text), len(text) + len(value)))
        text += value
        pos = m.end()
    text += template[pos:]
    return text, spans


def tag_words(text, spans):
    """Words and their tag (0 outside, 1 + 4L + position)."""
    ws = words(text)
    tags = [0] * len(ws)
    for label, s, e in spans:
        inside = [i for i, (_, a, b) in enumerate(ws) if a >= s and b <= e]
        if not inside:
            continue
        if len(inside) == 1:
            tags[inside[0]] = 1 + 4 * label + 3
        else:
            tags[inside[0]] = 1 + 4 * label
            for i in inside[1:-1]:
                tags[i] = 1 + 4 * label + 1
            tags[inside[-1]] = 1 + 4 * label + 2
    return ws, tags


_CONTEXT = {}


def context_words(templates):
    """The plain words of a language's templates (no slots), for sentences of shuffled context."""
    key = id(templates)
    if key not in _CONTEXT:
        ws = set()
        for t in templates:
            for w, _, _ in words(SLOT_RE.sub(" ", t)):
                if any(c.isalpha() for c in w):
                    ws.add(w)
        _CONTEXT[key] = sorted(ws)
    return _CONTEXT[key]


WORD_LISTS = {"en": "american-english", "nl": "dutch", "de": "ngerman", "fr": "french", "es": "spanish",
              "it": "italian"}
_COMMON = {}


def common_words(lang, avoid=frozenset()):
    """Ordinary words of a language: lower-case entries of its word list (German nouns are written
    with a capital, so there every entry counts), without the words in `avoid` (generated names)."""
    if lang not in _COMMON:
        if lang == "de":
            avoid = set(avoid) | generated_names()
        out = []
        with open(f"/usr/share/dict/{WORD_LISTS[lang]}", encoding="utf-8") as f:
            for line in f:
                w = line.strip()
                if not 2 <= len(w) <= 14 or not all(c.isalpha() for c in w) or w in avoid:
                    continue
                if lang == "de" or w == w.lower():
                    out.append(w)
        _COMMON[lang] = out
    return _COMMON[lang]


_WORLD = []


def world_names():
    """Given names and surnames of every Faker locale that writes them in Latin letters."""
    if not _WORLD:
        import importlib
        import os
        import faker
        given, family = set(), set()
        folder = os.path.join(os.path.dirname(faker.__file__), "providers", "person")
        for locale in sorted(os.listdir(folder)):
            try:
                provider = importlib.import_module(f"faker.providers.person.{locale}").Provider
            except Exception:  # noqa: BLE001 - a locale that does not load gives no names
                continue
            for field, into in (("first_names", given), ("first_names_male", given), ("first_names_female", given),
                                ("last_names", family)):
                values = getattr(provider, field, None) or ()
                for v in (list(values) if isinstance(values, dict) else values):
                    v = str(v)
                    if v and v[0].isupper() and all(c.isalpha() and "LATIN" in unicodedata.name(c, "") or c in " -'"
                                                    for c in v):
                        into.add(v)
        _WORLD.extend([sorted(given), sorted(family)])
    return _WORLD[0], _WORLD[1]


def generated_names():
    """Every first name, surname and place the generator can give, in all its languages."""
    import importlib
    names = set()
    for locale in LOCALES.values():
        for kind, fields in (("person", ("first_names", "first_names_male", "first_names_female", "last_names")),
                             ("address", ("cities", "city_names"))):
            try:
                provider = importlib.import_module(f"faker.providers.{kind}.{locale}").Provider
            except ImportError:
                continue
            for field in fields:
                for v in getattr(provider, field, ()) or ():
                    names.update(str(v).split())
    return names


def common_word(lang, rng):
    """One ordinary word; half of the time a short one, as short words are the frequent ones."""
    if lang not in _SHORT:
        _SHORT[lang] = [w for w in common_words(lang) if len(w) <= 7]
    w = rng.choice(_SHORT[lang] if rng.random() < 0.5 else common_words(lang))
    return inflected(w, rng) if lang == "es" else w


def inflected(word, rng):
    """A Spanish stem in one of its frequent forms (past, present, participle, plural)."""
    if rng.random() < 0.4:
        return word
    if word.endswith("ar"):
        return word[:-2] + rng.choice(["ó", "aron", "a", "an", "ado", "ada", "amos"])
    if word.endswith(("er", "ir")):
        return word[:-2] + rng.choice(["ió", "ieron", "e", "en", "ido", "ida"])
    if word[-1] in "aeiouáéó":
        return word + "s"
    return word + "es"


def noun(lang, rng):
    """A content word; German nouns are the capitalised entries of its list."""
    if lang == "de":
        if "de" not in _NOUNS:
            _NOUNS["de"] = [w for w in common_words("de") if w[:1].isupper()]
        return rng.choice(_NOUNS["de"])
    return common_word(lang, rng)


_NOUNS = {}

# Function words by kind: D articles and determiners, P prepositions, C conjunctions, R pronouns.
FUNCTION_WORDS = {
    "en": {"D": "the a this that every all some our your his her their no".split(),
           "P": "of in to for with from by at on about under after before".split(),
           "C": "and or but".split(), "R": "he she they we I it you".split()},
    "nl": {"D": "de het een deze dit alle onze uw elke geen zijn haar".split(),
           "P": "van in met aan voor bij naar uit over op door tot".split(),
           "C": "en of maar".split(), "R": "hij zij wij ik het men u".split()},
    "de": {"D": "der die das ein eine alle diese dieser jeder unser ihr kein dem den des".split(),
           "P": "von mit in an für bei nach aus über zu vom zum im am durch".split(),
           "C": "und oder aber".split(), "R": "er sie wir ich es man".split()},
    "fr": {"D": "le la les un une ce cette tous toutes notre votre leur aucun".split(),
           "P": "de à avec pour par chez en sur dans du des au sans".split(),
           "C": "et ou mais".split(), "R": "il elle nous je on ils vous".split()},
    "es": {"D": "el la los las un una este esta todos nuestro su sus ningún".split(),
           "P": "de con en a para por del al sobre desde sin".split(),
           "C": "y o pero".split(), "R": "él ella nosotros yo usted se ellos".split()},
    "it": {"D": "il la lo i gli le un una questo questa tutti nostro suo".split(),
           "P": "di a da in con per su del della al presso senza".split(),
           "C": "e o ma".split(), "R": "lui lei noi io si loro".split()},
}

# Rough sentence shapes: W an ordinary word, N a content word (a noun in German), D P C R function
# words, {X} an entity slot. The first word is capitalised as a sentence starts.
SHAPES = [
    "W P {P} P {L}.", "W P {P}.", "D N P {P} W P {L}.", "D N W {P}.", "N: {P}", "N N: {P}", "N: {A}",
    "N: {O}", "N: {L}", "N: {D}", "N: W N", "N P D N.", "N P N.", "{P} C {P} W P {O}.", "{P}, {P} C {P} W.",
    "R W {P} P {L}.", "R W P {P} C {P}.", "D N P {P} W.", "D N P {O} W P {L}.", "W D N P {P}: {R}",
    "N W {P} P {A}.", "D N W D N P D N.", "R W D N P {L}.", "{P} W P {O}.", "{P}: W N P {L}",
    "D N, {P}, W P {L}.", "W N", "N P D N W.", "W {P} C W {P}.",
]


def grammar(lang, rng):
    """A sentence of rough grammar: function words, ordinary words and slots in a common shape."""
    out = []
    for part in rng.choice(SHAPES).split(" "):
        tail = part[-1] if part[-1] in ".,:" else ""
        core = part[:-1] if tail else part
        if core.startswith("{"):
            word = core
        elif core in FUNCTION_WORDS[lang]:
            word = rng.choice(FUNCTION_WORDS[lang][core])
        elif core == "N":
            word = noun(lang, rng)
        else:
            word = common_word(lang, rng)
        out.append(word + tail)
    if not out[0].startswith("{"):
        out[0] = out[0][:1].upper() + out[0][1:]
    return " ".join(out)


_SHORT = {}


def plain(lang, rng):
    """A sentence of 4 to 14 ordinary words and no entity, capitalised as a sentence is."""
    ws = [common_word(lang, rng) for _ in range(rng.randint(4, 14))]
    ws[0] = ws[0][:1].upper() + ws[0][1:]
    return " ".join(ws) + rng.choice([".", ".", ",", ":", ""])


def shuffled(templates, rng):
    """A template of 3 to 12 context words in random order with one or two slots among them, so
    that the model learns what names look like rather than where templates put them."""
    lang = _LANG_OF.get(id(templates))
    ws = [common_word(lang, rng) if lang and rng.random() < 0.5 else rng.choice(context_words(templates))
          for _ in range(rng.randint(3, 12))]
    if rng.random() < 0.5:
        ws = [w.lower() for w in ws]
    for _ in range(rng.choice([0, 1, 1, 2])):
        ws.insert(rng.randint(0, len(ws)), "{" + rng.choice("PPPOLLAA") + "}")
    return " ".join(ws) + rng.choice([".", "", ",", ":"])


_LANG_OF = {}


def document(templates, filler, rng, sentences):
    """Several filled templates joined as page text (lines, some run together), with now and then
    a sentence of ordinary words that names nothing."""
    _LANG_OF[id(templates)] = filler.lang
    text, spans = "", []
    for k in range(sentences):
        roll = rng.random()
        if (_REAL["prose"] or _REAL["manual"]) and rng.random() < 0.22:
            template = real_negative(rng).replace("{", "(").replace("}", ")")
        elif rng.random() < 0.12:
            template = form_block(filler.lang, filler, rng)
        elif roll < 0.15:
            template = plain(filler.lang, rng)
        elif roll < 0.45:
            template = grammar(filler.lang, rng)
        elif roll < 0.6:
            template = shuffled(templates, rng)
        else:
            template = rng.choice(templates)
        t, s = fill(template, filler)
        if text:
            text += "\n" if rng.random() < 0.6 else " "
        spans += [(l, a + len(text), b + len(text)) for l, a, b in s]
        text += t
    return text, spans


# Real text with no entity: sentences and manual lines of the training part of realtext.py's
# output (held-out files never reach this list). Loaded by load_real().
_REAL = {"prose": [], "manual": []}


def load_real(folder):
    """Picks the training sentences that surely name nobody: prose sentences whose only capitals
    are their first letter and the pronoun I, and manual lines whose only capitals are whole
    upper-case words (section heads, acronyms), outside author and copyright sections."""
    import glob
    import os
    for path in sorted(glob.glob(os.path.join(folder, "train", "prose-*.txt"))):
        text = open(path, encoding="utf-8").read()
        for para in re.split(r"\n\s*\n|\f", text):
            flat = " ".join(para.split())
            for sentence in re.split(r"(?<=[.!?])\s+", flat):
                if not 3 <= len(sentence.split()) <= 40 or "@" in sentence or "http" in sentence:
                    continue
                if any(w[:1].isupper() and w not in ("I", "I'm", "I've", "I'd", "I'll")
                       for w in re.findall(r"[\w'’-]+", sentence)[1:]):
                    continue
                _REAL["prose"].append(sentence)
    for path in sorted(glob.glob(os.path.join(folder, "train", "manual-*.txt"))):
        text = open(path, encoding="utf-8").read()
        for page in text.split("\f"):
            lines = page.split("\n")
            skip = False
            for k, line in enumerate(lines):
                head = line.strip()
                if head and line == line.lstrip() and head.upper() == head:
                    skip = any(w in head for w in ("AUTHOR", "AUTOR", "AUTEUR", "COPYRIGHT", "BUGS", "REPORTING",
                                                   "ÜBERSETZUNG", "TRADUCTION", "TRADUCCIÓN", "VERTALING",
                                                   "HISTORY", "THANKS", "SEE ALSO"))
                if skip or not head or "@" in head or "http" in head or "©" in head:
                    continue
                words = re.findall(r"[\w'’-]+", head)
                if any(w[:1].isupper() and w.upper() != w for w in words[1:]):
                    continue
                _REAL["manual"].append(line.rstrip())
    return {k: len(v) for k, v in _REAL.items()}


def real_negative(rng):
    """A few lines of real prose or manual text that name nobody, kept as they were written (a
    manual's lines with their indentation and line ends)."""
    kind = "manual" if rng.random() < 0.45 else "prose"
    pool = _REAL[kind] or _REAL["prose"] or _REAL["manual"]
    if not pool:
        return ""
    k = rng.randrange(len(pool))
    count = rng.randint(1, 4 if kind == "manual" else 2)
    return ("\n" if kind == "manual" else " ").join(pool[k:k + count])


# Form layouts: label words of each language before values that the pattern detectors have
# already found (the detector shows them to the model as runs of U+2588), before names and
# addresses, and page furniture (page references, enclosures, amounts). Label words are never
# entities.
FORM_LABELS = {
    "en": ["IBAN", "E-mail", "Email", "Telephone", "Phone", "Mobile", "Fax", "NHS number", "National Insurance number",
           "Account number", "Sort code", "Card number", "Reference", "Our ref", "Your ref", "Customer number",
           "Policy number", "Case number", "VAT number", "Passport number", "Licence number", "Date", "Date issued",
           "Enclosures", "Subject", "Amount", "Total", "Balance", "Signature", "Tel", "Postcode", "IP address"],
    "nl": ["IBAN", "E-mail", "Telefoon", "Telefoonnummer", "Mobiel", "BSN", "Burgerservicenummer", "Rekeningnummer",
           "Kenmerk", "Ons kenmerk", "Uw kenmerk", "Klantnummer", "Polisnummer", "Dossiernummer", "Zaaknummer",
           "Datum", "Bijlagen", "Bijlage", "Onderwerp", "Bedrag", "Totaal", "Handtekening", "Postcode",
           "Documentnummer", "Relatienummer", "Betreft", "Gronden", "Besluit"],
    "de": ["IBAN", "E-Mail", "Telefon", "Mobil", "Steuer-ID", "Steuernummer", "Kontonummer", "Aktenzeichen",
           "Kundennummer", "Versicherungsnummer", "Datum", "Anlagen", "Anlage", "Betreff", "Betrag", "Summe",
           "Unterschrift", "Postleitzahl", "Rechnungsnummer", "Vorgang", "BIC"],
    "fr": ["IBAN", "Courriel", "E-mail", "Téléphone", "Portable", "NIR", "Numéro de sécurité sociale",
           "Numéro de compte", "Référence", "Numéro client", "Dossier", "Date", "Pièces jointes", "Objet", "Montant",
           "Total", "Signature", "Code postal", "Numéro fiscal", "BIC"],
    "es": ["IBAN", "Correo electrónico", "Teléfono", "Móvil", "DNI", "NIE", "Número de cuenta", "Referencia",
           "Número de cliente", "Expediente", "Fecha", "Anexos", "Asunto", "Importe", "Total", "Firma",
           "Código postal", "NIF"],
    "it": ["IBAN", "E-mail", "Telefono", "Cellulare", "Codice fiscale", "Numero di conto", "Riferimento",
           "Numero cliente", "Pratica", "Data", "Allegati", "Oggetto", "Importo", "Totale", "Firma", "CAP",
           "Partita IVA"],
}
PAGE_WORDS = {"en": ("Page", "of"), "nl": ("Pagina", "van"), "de": ("Seite", "von"), "fr": ("Page", "sur"),
              "es": ("Página", "de"), "it": ("Pagina", "di")}
NAME_LABELS = {"en": ["Name", "Full name", "Patient", "Applicant", "Account holder"],
               "nl": ["Naam", "Volledige naam", "Aanvrager", "Rekeninghouder"],
               "de": ["Name", "Vorname und Name", "Antragsteller", "Kontoinhaber"],
               "fr": ["Nom", "Nom et prénom", "Demandeur", "Titulaire"],
               "es": ["Nombre", "Nombre completo", "Solicitante", "Titular"],
               "it": ["Nome", "Nome e cognome", "Richiedente", "Intestatario"]}
ADDRESS_LABELS = {"en": ["Address"], "nl": ["Adres", "Woonadres"], "de": ["Anschrift", "Adresse"],
                  "fr": ["Adresse"], "es": ["Dirección", "Domicilio"], "it": ["Indirizzo"]}


def masked(rng):
    """A value the pattern detectors found, as the model sees it: its characters as U+2588, its
    spaces kept."""
    groups = rng.choice([[4, 4, 4, 4, 2], [4, 4, 4, 4], [3, 3, 4], [3, 3, 3, 1], [9], [2, 2, 2, 2, 2], [11], [18],
                         [2, 6, 3], [1, 2, 2, 2, 3, 3, 2], [15], [8], [10], [6], [3, 4]])
    return " ".join("\u2588" * g for g in groups)


def form_block(lang, filler, rng):
    """A few lines of a form or a letter head: labels with found values, names, addresses, dates,
    page references and amounts."""
    lines = []
    for _ in range(rng.randint(2, 6)):
        roll = rng.random()
        label = rng.choice(FORM_LABELS[lang])
        sep = rng.choice([": ", ":  ", ": ", " ", ":\t", "\n"])
        if roll < 0.35:
            lines.append(label + sep + masked(rng))
        elif roll < 0.5:
            lines.append(rng.choice(NAME_LABELS[lang]) + rng.choice([": ", ": ", "\n", " "]) + "{P}")
        elif roll < 0.58:
            lines.append(rng.choice(ADDRESS_LABELS[lang]) + rng.choice([": ", "\n"]) + "{A}")
        elif roll < 0.66:
            lines.append(label + sep + "{D}")
        elif roll < 0.72:
            lines.append(label + sep + "{R}")
        elif roll < 0.78:
            lines.append(label + sep + "{M}")
        elif roll < 0.86:
            page, of = PAGE_WORDS[lang]
            n = rng.randint(2, 9)
            lines.append(rng.choice([f"{page} {rng.randint(1, n)} {of} {n}", f"{rng.randint(1, n)} {of} {n}",
                                     f"- {rng.randint(1, n)} -", f"{rng.randint(1, n)}/{n}"]))
        elif roll < 0.93:
            lines.append(label + rng.choice([" " + str(rng.randint(1, 12)), ": " + str(rng.randint(1, 12)),
                                             "", ":", " (" + rng.choice(FORM_LABELS[lang]) + ")"]))
        else:
            lines.append(rng.choice(["(" + label, label + ")", "(" + label + ")", "- " + label, label + " -",
                                     "--", "-", "(", ")", "*", str(rng.randint(0, 2030))]))
    return "\n".join(lines)
