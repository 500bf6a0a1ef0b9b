"""Real text as partly tagged training text: every word whose tag is certain is tagged outside any
entity, every other word is left untagged (it adds nothing to the loss).

Real text here is what tools/textmodel/realtext.py writes (Debian's fortunes as prose, installed
manual pages as manuals), and only its training part: the held-out files are read only to measure.
Nobody marked the names in it, so a word is tagged outside only when it surely names nobody:

  - punctuation that never stands inside a name (dashes, brackets, quotes, colons, ...);
  - words without a capital letter (running text, program options, units, "3pm", "200g");
  - a capitalised word that is an ordinary word of the language's spelling list, where its capital
    says nothing: at the start of a sentence or a line only when the same text also writes it in
    lower case (names such as "Platón" or "Séneca" are spelling-list words too), in a heading written
    in capitals, and in German, whose nouns are all capitalised (also compounds ending in such a noun,
    and the plurals and case forms the list lacks, "Torheiten", "Polizeiberichte");
  - short function words ("But", "How", "Oh") at the start of a sentence, and the articles,
    pronouns and conjunctions of every language here there ("La", "Die", "Es", "The") even where
    some locale's name list holds them; these stay tagged beside an unsure word, except name
    particles before one ("La Rochefoucauld");
  - in German, a noun after an article or a determiner ("der Mann", "das Salz", "die Frau"), even
    one that some locale uses as a name, also with an adjective between ("die große Frau"), but not
    after a pronoun and a preposition ("Mike, der in Chemnitz");
  - words that sign a quotation without naming anyone ("-- Anonymous", "Sprichwort", "Ley de
    Murphy");
  - weekdays, months, languages and nationalities, the pronoun I, unless a given name before a
    surname ("Christian Kurz", "August Bebel");
  - in manuals, a word that stands in many different pages (program and format names) and that no
    name list knows ("Linux", "Google"), unless only in the sections that credit authors and
    translators (a translator's name stands in every page of the translation);
  - full stops, commas, numbers and the like, unless they stand beside an untagged word.

Never tagged: a capitalised word after a dash or an opening bracket, other than a function word,
as quotations are signed there ("-- Séneca", "-- A. Feile") and asides name people ("(Horacio)"); any word that a
name list knows (given names, surnames, places and countries of
every Faker locale, the capitalised entries of the spelling lists, which are proper nouns), any
other capitalised word, and the capitalised words, particles and joining marks beside them, so that
"Oval Office", "Ludwig van Beethoven" and "Bank of America" stay untagged whole.
"""
import collections
import glob
import importlib
import os
import re

import textgen

IGNORE = -100
OUTSIDE = 0

DICTS = {"en": "american-english", "de": "ngerman", "fr": "french", "es": "spanish", "it": "italian",
         "nl": "dutch"}

# Punctuation that never stands inside a name, a place or an organisation's name.
NEVER_INSIDE = set("-–—()[]{}\"“”„«»:;!?*/\\|=<>#~`^_+%$…•·") | {"--", "---"}
# Marks that do (initials, "O'Neill", "Smith & Co", "B.V.", street numbers "12, 3511").
JOINING = set(".,'’&@")
# Lower-case words that join the parts of a name.
PARTICLES = {"de", "van", "der", "den", "von", "vom", "zu", "zur", "di", "da", "du", "del", "della", "dos", "das",
             "le", "la", "les", "ten", "ter", "te", "op", "bin", "ibn", "al", "el", "y", "d", "of", "and", "für",
             "et", "dei", "degli", "des", "dal", "und", "en"}

CALENDAR = set(
    "monday tuesday wednesday thursday friday saturday sunday january february march april may june july "
    "august september october november december maandag dinsdag woensdag donderdag vrijdag zaterdag zondag "
    "januari februari maart mei juni juli augustus oktober montag dienstag mittwoch donnerstag freitag samstag "
    "sonntag januar februar märz oktober dezember lundi mardi mercredi jeudi vendredi samedi dimanche janvier "
    "février mars avril mai juin juillet août septembre octobre novembre décembre lunes martes miércoles jueves "
    "viernes sábado domingo enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre "
    "diciembre lunedì martedì mercoledì giovedì venerdì sabato domenica gennaio febbraio aprile maggio giugno "
    "luglio settembre ottobre dicembre".split())
# Languages, nationalities and peoples: capitalised in English, yet no person, place or organisation.
PEOPLES = set(
    "english british american french german dutch spanish italian portuguese european african asian chinese "
    "japanese russian greek latin roman jewish christian christians catholic protestant muslim islamic arab "
    "arabic irish scottish welsh indian canadian mexican swiss swedish norwegian danish finnish polish czech "
    "hungarian austrian belgian australian brazilian egyptian persian turkish hebrew yiddish hindu buddhist "
    "americans germans frenchmen englishman englishmen italians russians jews christians romans greeks "
    "europeans africans asians catholics protestants muslims arabs indians mexicans canadians australians "
    "victorian biblical shakespearean freudian marxist darwinian newtonian celsius fahrenheit "
    "englisch deutsch deutsche deutschen deutscher französisch französische spanisch italienisch europäisch "
    "europäische europäischen amerikanisch amerikanische amerikaner russisch russische chinesisch "
    "français française anglais anglaise allemand allemande européen européenne "
    "inglés inglesa francés francesa alemán alemana español española europeo europea "
    "inglese francese tedesco tedesca spagnolo spagnola europeo europea italiano italiana "
    "engels engelse frans franse duits duitse nederlands nederlandse europees europese".split())
# Titles stand inside generated person names ("Mr Smith", "Dr. Okafor"); they are never tagged here.
TITLES = {"mr", "mrs", "ms", "miss", "dr", "prof", "sir", "dame", "lord", "lady", "herr", "frau", "frl", "dhr", "mevr",
          "mevrouw", "heer", "monsieur", "madame", "mme", "mlle", "señor", "señora", "sr", "sra", "don", "doña",
          "signor", "signora", "sig", "dott", "st", "saint", "san", "santa", "sankt", "king", "queen", "president",
          "pope", "father", "mother", "uncle", "aunt", "captain", "general", "senator", "judge", "bishop"}

_SENTENCE_END = set(".!?…:")


class Lexicon:
    """Spelling lists and name lists, loaded once."""

    def __init__(self):
        self.common = {}
        self.proper = set()
        self.function = {w for kinds in textgen.FUNCTION_WORDS.values() for ws in kinds.values() for w in ws}
        self.german_nouns = set()
        self.german_capitalised = set()
        for lang, name in DICTS.items():
            common = set()
            with open(f"/usr/share/dict/{name}", encoding="utf-8") as f:
                for line in f:
                    w = line.strip()
                    if not w or "'" in w:
                        continue
                    if w == w.lower():
                        common.add(w)
                    elif lang == "de":
                        if w[:1].isupper() and w[1:] == w[1:].lower():
                            self.german_nouns.add(w)
                            self.german_capitalised.add(w)
                    elif w[:1].isupper():
                        self.proper.add(w)
            self.common[lang] = common
        # German lists capitalise nouns and names alike: a capitalised German entry that another
        # list knows as a proper noun is a name ("Berlin", "Goethe").
        # Proper nouns of the spelling lists ("Berlin", "Goethe"), before the name lists join them.
        self.listed_proper = set(self.proper)
        self.names = names_of_every_locale()
        self.given = names_of_every_locale((("person", GIVEN_NAME_FIELDS),))
        self.surnames = names_of_every_locale((("person", ("last_names",)),))
        self.proper |= self.names
        self.german_nouns -= self.proper
        self.german_noun_lower = {w.lower() for w in self.german_nouns}
        self.any_common = set().union(*self.common.values())

    def is_common(self, word, lang):
        """An ordinary word of the language, or of English (manuals mix it in); at a sentence start
        any language will do, as the real texts quote other languages."""
        w = word.lower()
        return w in self.common.get(lang, ()) or w in self.common["en"]

    def is_any_common(self, word):
        return word.lower() in self.any_common

    def is_german_noun_after_article(self, word):
        """A German noun after an article or a determiner, even one that some locale also uses as
        a name ("der Mann", "das Salz"); proper nouns of the spelling lists stay unsure ("das Berlin
        der Zwanziger")."""
        return word in self.german_capitalised and word not in self.listed_proper or self.is_german_noun(word)

    def is_german_noun(self, word):
        if word in self.proper:
            return False
        if word in self.german_nouns or self.inflected_german_noun(word.lower()):
            return True
        parts = word.split("-")
        if len(parts) > 1 and parts[-1][:1].isupper() and self.is_german_noun(parts[-1]):
            return True
        low = word.lower()
        # A compound ending in a noun of six letters or more ("Rosenkohlauflauf", "Postfach"), or in
        # an inflected form of one ("Polizeiberichte"), but not in an old dative plural, as so many
        # places do ("Waltershausen", "Gelsenkirchen", "Saarbrücken").
        for k in range(2, len(low) - 5):
            tail = low[k:]
            if tail.capitalize() in self.proper:
                continue
            if tail in self.german_noun_lower or self.inflected_german_noun(tail, COMPOUND_INFLECTIONS):
                return True
        return False

    def inflected_german_noun(self, low, endings=None):
        """A plural or a case form that the spelling list lacks, of a noun of five letters or more that
        it holds ("Torheiten", "Mißerfolge"); a name list's word is never its stem. Shorter stems
        are too often names the list holds among its nouns ("Manze", "Nesse")."""
        for ending in endings or INFLECTIONS:
            if not low.endswith(ending) or len(low) - len(ending) < 5:
                continue
            stem = low[:-len(ending)]
            for s in {stem, without_umlaut(stem)}:
                if s in self.german_noun_lower and s.capitalize() not in self.proper:
                    return True
        return False


# Endings of German plurals and cases ("Stück-e", "Würfel-n", "Torheit-en", "Grund-es"). Not "-s" and
# "-er", which also make a name's genitive and a surname of a noun ("Kinkels", "Steiner").
INFLECTIONS = ("en", "es", "e", "n")
COMPOUND_INFLECTIONS = ("es", "e")


def without_umlaut(stem):
    """The stem with its last umlaut undone ("gründ" -> "grund", "häus" -> "haus"): plurals umlaut it."""
    for i in range(len(stem) - 1, -1, -1):
        if stem[i] in "äöü":
            return stem[:i] + {"ä": "a", "ö": "o", "ü": "u"}[stem[i]] + stem[i + 1:]
    return stem


GIVEN_NAME_FIELDS = ("first_names", "first_names_male", "first_names_female", "first_names_unisex")


def names_of_every_locale(sections=(("person", GIVEN_NAME_FIELDS + ("last_names",)),
                                    ("address", ("cities", "city_names", "countries", "city_prefixes",
                                                 "city_suffixes", "states", "provinces", "regions")))):
    """Given names, surnames, cities and countries of every Faker locale: words that may name."""
    import faker
    base = os.path.dirname(faker.__file__)
    out = set()
    for kind, fields in sections:
        for locale in sorted(os.listdir(os.path.join(base, "providers", kind))):
            if locale.startswith("_"):
                continue
            try:
                provider = importlib.import_module(f"faker.providers.{kind}.{locale}").Provider
            except Exception:  # noqa: BLE001 - a locale that does not load adds no names
                continue
            for field in fields:
                values = getattr(provider, field, None) or ()
                if isinstance(values, dict):
                    values = list(values)
                for v in values:
                    for piece in re.findall(r"\w+", str(v)):
                        if piece[:1].isupper():
                            out.add(piece)
    return out


def _kind(word):
    letters = [c for c in word if c.isalpha()]
    if not letters:
        return "number" if any(c.isdigit() for c in word) else "mark"
    if not any(c.isupper() for c in letters):
        return "lower"
    if len(letters) >= 2 and all(c.isupper() for c in letters):
        return "caps"
    return "capital" if word[:1].isupper() else "mixed"


# Marks after which a capitalised word is never surely ordinary: signatures and asides.
SIGNING = {"-", "--", "—", "–", "(", "["}

# Words that start a sentence in each language and never a name there, though some locale's name
# list holds them ("La", "Die", "Es", "The", "Per"). Name particles among them ("La Rochefoucauld",
# "De Gaulle") stay unsure before an unsure capitalised word.
STARTERS = {
    "en": "the a an and but or if it its in on at as of to for from with by my we you he she they there this "
          "that these those what when where why how well oh no yes so then just here now all most some every "
          "each our your his her their not never always once after before while since".split(),
    "de": "der die das den dem des ein eine einen einem einer eines es sie er ich wir ihr man wenn dann weil "
          "wer wie was wo da alle aus von bei mit mein meine dein deine sein seine ist hat nur auch aber und "
          "oder doch so im in am an auf für zum zur vom beim nach vor seit unter über dieser diese dieses "
          "jeder jede jedes kein keine nicht".split(),
    "fr": "le la les un une des du de il elle ils elles on je nous vous si sans sur quand mais et ou ce cette "
          "ces mon ma mes son sa ses leur dans pour par avec en au aux tout tous toute toutes".split(),
    "es": "el la los las lo al del un una unos unas es de con en hay como si por para que qué pero y o no "
          "todo todos todas nada mi mis tu su sus este esta estos estas ese esa él ella yo se le les cuando "
          "donde quien quién".split(),
    "it": "il lo la le gli i un una uno per che ho ed e con alla al allo agli alle nella nel dal dalla da se "
          "non era ora prima dove come cosa ma mio mia tuo tua suo sua questo questa quando chi quello "
          "quella tutti tutto è".split(),
    "nl": "de het een en of maar als dan dat die dit deze wie wat waar hij zij ze ik wij we je u men er in op "
          "met van voor bij naar uit niet geen mijn zijn haar ons onze alle".split(),
}
ALL_STARTERS = set().union(*STARTERS.values())
# German articles and determiners before a noun.
GERMAN_DETERMINERS = set(
    "der die das den dem des ein eine einen einem einer eines kein keine keinen keinem keiner keines mein meine "
    "meinen meinem meiner dein deine deinen deinem deiner sein seine seinen seinem seiner ihr ihre ihren ihrem "
    "ihrer unser unsere unseren unserem unserer euer eure euren eurem eurer jeder jede jedes jeden jedem "
    "dieser diese dieses diesen diesem jener jene jenes zum zur im am vom beim ins ans".split())
# Lower-case words between a German determiner and a noun that are no adjective.
GERMAN_NOT_ADJECTIVES = set(
    "unter hinter über wider wieder oder aber immer oben unten neben zwischen gegen ohne seit trotz wegen "
    "während außer innen außen beiden einer eines einem einen keine keiner meine seine ihre diese jene jeder "
    "jede welche welcher solche solcher manche mancher gerne ferner daher".split())


def is_german_adjective(word, lexicon):
    """A lower-case word that may be an adjective between an article and its noun ("die große Liebe"),
    not a preposition, a pronoun or an adverb ("der in Chemnitz", "die unter Verdacht")."""
    low = word.lower()
    return _kind(word) == "lower" and low.endswith(("e", "en", "er", "es", "em")) and \
        low not in lexicon.function and low not in ALL_STARTERS and low not in GERMAN_NOT_ADJECTIVES and \
        low not in GERMAN_DETERMINERS


# Words that sign a quotation without naming anyone ("-- Anonymous", "-- Russisches Sprichwort",
# "-- Ley de Murphy"): whatever stands beside them, they are no name themselves.
UNSIGNED = set(
    "anonymous anon unknown proverb saying law rule corollary principle axiom graffiti "
    "anonym anonyme unbekannt sprichwort spruch gesetz regel grundsatz "
    "anonyme inconnu proverbe dicton loi règle principe "
    "anónimo anónima anónim anonimo anonima desconocido proverbio refrán dicho ley regla corolario principio "
    "axioma pintada "
    "sconosciuto ignoto detto legge regola corollario assioma "
    "anoniem onbekend spreekwoord gezegde wet regel".split())


def tag_text(text, lang, kind, lexicon, frequent=frozenset(), lowered=frozenset()):
    """(words, tags) of a real text: tags are OUTSIDE or IGNORE per word, as the detector cuts words.
    `lowered` holds the words the same text writes in lower case often enough to be ordinary there."""
    ws = textgen.words(text)
    n = len(ws)
    tags = [IGNORE] * n
    unsure = [False] * n
    # Words surely ordinary whatever their neighbours: no unsure word beside them makes them unsure.
    firm = [False] * n
    # Any language's: the texts quote other languages.
    starters = ALL_STARTERS
    starts = []
    signed = [i > 0 and ws[i - 1][0] in SIGNING for i in range(n)]
    for i, (w, a, _) in enumerate(ws):
        j = a - 1
        while j >= 0 and text[j] in " \t":
            j -= 1
        line_start = j < 0 or text[j] in "\n\f\r"
        paragraph = i == 0 or "\n\n" in text[ws[i - 1][2]:a].replace(" ", "").replace("\t", "")
        prev = ws[i - 1][0] if i else ""
        sentence = line_start and (kind == "manual" or paragraph or ws[i - 1][0] in _SENTENCE_END) or \
            prev in _SENTENCE_END or prev in ("\"", "“", "„", "«", "(", "--", "-", "—")
        before = ws[i - 2][0] if i >= 2 else ""
        if prev == "." and (len(before) == 1 and before.isalpha() or before.lower() in TITLES):
            sentence = False  # "J. Smith", "Dr. Okafor"
        starts.append(sentence)
    for i, (w, _, _) in enumerate(ws):
        k = _kind(w)
        low = w.lower()
        if k == "mark":
            tags[i] = OUTSIDE if (w in NEVER_INSIDE or w not in JOINING) else IGNORE
            continue
        if k == "number":
            tags[i] = OUTSIDE
            continue
        if k == "lower":
            tags[i] = OUTSIDE
            continue
        # "die Frau", "der Mann", "die große Liebe": nouns, whichever locale names people so; but in
        # "Mike, der in Chemnitz" the "der" is a pronoun, and what follows the preposition may name.
        if lang == "de" and k == "capital" and i and \
                (ws[i - 1][0].lower() in GERMAN_DETERMINERS or
                 i >= 2 and is_german_adjective(ws[i - 1][0], lexicon) and
                 ws[i - 2][0].lower() in GERMAN_DETERMINERS) and \
                lexicon.is_german_noun_after_article(w):
            tags[i] = OUTSIDE
            firm[i] = True
            continue
        if low in TITLES:
            unsure[i] = True
            continue
        # An initial signing a quotation ("-- A. Feile") is no article.
        if signed[i] and len(w) == 1 and i + 1 < n and ws[i + 1][0] == ".":
            unsure[i] = True
            continue
        if low in UNSIGNED or starts[i] and not signed[i] and low in starters:
            tags[i] = OUTSIDE
            firm[i] = True
            continue
        if w == "I" or low in CALENDAR or low in PEOPLES:
            # "Christian Kurz", "August Bebel": a given name before a surname.
            given = w in lexicon.given and i + 1 < n and _kind(ws[i + 1][0]) in ("capital", "caps") and \
                ws[i + 1][0].lower() not in ALL_STARTERS
            if given:
                unsure[i] = True
            else:
                tags[i] = OUTSIDE
            continue
        # Elisions ("L'uomo", "D'abord") and short function words starting a sentence ("La", "Si",
        # "In"), which the English list also holds as symbols and abbreviations.
        if len(w) == 1 and i + 1 < n and ws[i + 1][0] in ("'", "’") and ws[i + 1][1] == ws[i][2]:
            tags[i] = OUTSIDE
            continue
        if starts[i] and w not in lexicon.names and (low in lexicon.function or len(w) <= 3 and not signed[i]) \
                and lexicon.is_any_common(w):
            tags[i] = OUTSIDE
            continue
        # Program, format and system names that many manuals write, unless a name list knows them
        # ("Linux", "Debian", "Google" yes; a translator's given name no).
        if kind == "manual" and w in frequent and w not in lexicon.names and not signed[i]:
            tags[i] = OUTSIDE
            continue
        if w in lexicon.proper or w.capitalize() in lexicon.proper or signed[i]:
            unsure[i] = True
            continue
        if lang == "de" and lexicon.is_german_noun(w if k != "caps" else w.capitalize()):
            tags[i] = OUTSIDE
            continue
        ordinary = low in lowered
        if (lexicon.is_common(w, lang) and (k == "caps" or starts[i] and ordinary or lang == "de")) or \
                (starts[i] and ordinary and lexicon.is_any_common(w)):
            tags[i] = OUTSIDE
            continue
        unsure[i] = True
    # Beside an unsure word: capitalised words, particles, joining marks and numbers stay untagged
    # too, as they may be part of the same name or address. Marks and numbers pass it on no further
    # (a full stop ends the sentence before the next one's first word).
    changed = True
    while changed:
        changed = False
        for i in range(n):
            # An initial's full stop passes it on to the surname ("A. Feile").
            initial = ws[i][0] == "." and i and unsure[i - 1] and len(ws[i - 1][0]) == 1 and ws[i - 1][0].isupper()
            if not unsure[i] or _kind(ws[i][0]) in ("mark", "number") and not initial:
                continue
            for j in (i - 1, i + 1):
                if not 0 <= j < n or unsure[j]:
                    continue
                w = ws[j][0]
                if firm[j] and not (j == i - 1 and w.lower() in PARTICLES):
                    continue
                k = _kind(w)
                spread = (k in ("capital", "caps", "mixed") and w != "I" and w.lower() not in CALENDAR
                          and w.lower() not in PEOPLES) or (k == "lower" and w in PARTICLES) or \
                    (k == "mark" and w in JOINING) or k == "number"
                if spread:
                    unsure[j] = True
                    changed = True
    for i in range(n):
        if unsure[i]:
            tags[i] = IGNORE
        elif tags[i] == IGNORE and _kind(ws[i][0]) == "mark" and ws[i][0] in JOINING:
            tags[i] = OUTSIDE
    # Numbers next to a number word that may be an address or a date stay as decided above; a
    # month beside a number is part of a date, which is a label of its own.
    for i, (w, _, _) in enumerate(ws):
        if w.lower() in CALENDAR:
            near = [ws[j][0] for j in (i - 2, i - 1, i + 1, i + 2) if 0 <= j < n]
            if any(_kind(x) == "number" for x in near):
                tags[i] = IGNORE
                for j in (i - 2, i - 1, i + 1, i + 2):
                    if 0 <= j < n and _kind(ws[j][0]) in ("number", "mark"):
                        tags[j] = IGNORE
    return [w for w, _, _ in ws], tags


SKIPPED_SECTIONS = ("AUTHOR", "AUTOR", "AUTEUR", "COPYRIGHT", "BUGS", "REPORTING", "ÜBERSETZUNG", "TRADUCTION",
                    "TRADUCCIÓN", "VERTALING", "HISTORY", "THANKS", "SEE ALSO", "SIEHE AUCH", "VOIR AUSSI",
                    "VÉASE TAMBIÉN", "ZIE OOK", "LICENSE", "LICENCE", "LIZENZ", "AUTORES", "AUTEURS", "AUTOREN",
                    "AUTEURS", "MAINTAINER", "CONTRIBUTORS", "CREDITS", "FEHLER", "BOGUES", "FALLOS", "COLOPHON",
                    "KOLOPHON", "COLOFON")


def manual_pieces(page):
    """A manual page without the sections that name people (authors, translators, copyright)."""
    out, skip = [], False
    for line in page.split("\n"):
        head = line.strip()
        if head and line == line.lstrip() and head.upper() == head and any(c.isalpha() for c in head):
            skip = any(s in head for s in SKIPPED_SECTIONS)
        if not skip and "@" not in line and "http" not in line and "©" not in line and "(C)" not in line:
            out.append(line.rstrip())
    return "\n".join(out)


def pages(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [p.strip("\n") for p in text.split("\f") if p.strip()]


def frequent_words(folder, least=8):
    """Capitalised words standing in at least `least` different manual pages: names of programs,
    formats and systems, not of people."""
    seen, body = collections.Counter(), collections.Counter()
    credited = set()
    for path in sorted(glob.glob(os.path.join(folder, "manual-*.txt"))):
        for page in pages(path):
            every = {w for w, _, _ in textgen.words(page) if w[:1].isupper() and len(w) > 1}
            text = {w for w, _, _ in textgen.words(manual_pieces(page)) if w[:1].isupper() and len(w) > 1}
            seen.update(every)
            body.update(text)
            credited |= every - text
    # A translator's name stands in every page of the translation, but only where authors and
    # translators are credited; a program's name stands in the text too.
    return {w for w, c in seen.items() if c >= least and (w not in credited or body[w] >= least)}


def chunks(words, tags, size=250):
    """Pieces of at most `size` words, cut at random-free fixed points."""
    for i in range(0, len(words), size):
        yield words[i:i + size], tags[i:i + size]


def lowered_words(folder, least=3):
    """Per language, the words that the texts of `folder` write in lower case at least `least` times:
    a capitalised one of them at a sentence start is the ordinary word, not a name."""
    seen = collections.defaultdict(collections.Counter)
    for path in sorted(glob.glob(os.path.join(folder, "*.txt"))):
        lang = os.path.basename(path)[:-4].split("-")[1]
        with open(path, encoding="utf-8") as f:
            seen[lang].update(w for w in re.findall(r"\w+", f.read()) if w.islower())
    return {lang: {w for w, c in counts.items() if c >= least} for lang, counts in seen.items()}


def load(folder, lexicon=None, part="train"):
    """Partly tagged examples (lang, kind, words, tags) from OUT/<part> of realtext.py."""
    lexicon = lexicon or Lexicon()
    frequent = frequent_words(os.path.join(folder, "train"))
    lowered = lowered_words(os.path.join(folder, part))
    out = []
    for path in sorted(glob.glob(os.path.join(folder, part, "*.txt"))):
        kind, lang = os.path.basename(path)[:-4].split("-")
        for page in pages(path):
            text = manual_pieces(page) if kind == "manual" else page
            ws, tags = tag_text(text, lang, kind, lexicon, frequent, lowered.get(lang, frozenset()))
            for w, t in chunks(ws, tags):
                if any(x == OUTSIDE for x in t):
                    out.append((lang, kind, w, t))
    return out, frequent


if __name__ == "__main__":
    import sys
    import random
    lex = Lexicon()
    data, freq = load(sys.argv[1], lex, sys.argv[2] if len(sys.argv) > 2 else "train")
    print(len(data), "chunks,", len(freq), "frequent manual words")
    rng = random.Random(1)
    for lang, kind, w, t in rng.sample(data, 6):
        print(f"--- {kind}-{lang}")
        print(" ".join(x if tag == OUTSIDE else f"[{x}]" for x, tag in zip(w, t)))
