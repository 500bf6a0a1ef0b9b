"""Invented teaching pieces for the positions where the student still errs on real documents.

Every piece is written here from this project's own word lists, Debian's spelling lists and Faker's
names; no real document's text is copied. Two kinds:

  - text that names nobody but looks like a name to the student (outside every entity): references to
    forms, publications, tables and sections with their codes ("Form K-7", "as shown in Table 4"), defined
    terms of guides and rules in title case ("the Quarterly Filing Rule"), formula and object names of papers
    ("Lemma 3", "Equation (2)", "each Grid-Walker", "Nodei and Nodej"), the journals, volumes and pages of
    reference lists, citations of statutes and registers ("21 U.S.C. 812", "38 FR 2214"), role words
    ("the Administrator") and the Latin filler text of layouts;
  - names where the student misses them: the authors of reference lists ("Vallin, P. and Lindqvist, K.
    (2004)", "J.K. Okafor, R.T. Hessler,"), which it reads as organisations, a given name with a call name in
    brackets in a letter's address block ("Herrn / Anton (Toni) Kessler"), a relative or colleague named in
    apposition ("Ihre Tochter, Nina Kessler, darf ..."), the dateline's place, and lower-case recipients after
    a semicolon on a mail header line ("To: ana lopez; mehmet yıldız").

`invented(rng, count, weight)` gives (lang, words, tags, weights) pieces in train.py's scheme; the words the
piece is about weigh `weight` in the loss. The names of the held-out letters are never drawn.
"""
import importlib
import random

import textgen

OUTSIDE = 0
IGNORE = -100  # neither taught as an entity nor as outside: a letter's street and town
PERSON, ORG, LOCATION = 0, 1, 2


def _tags(label, count):
    base = 1 + 4 * label
    return [base + 3] if count == 1 else [base] + [base + 1] * (count - 2) + [base + 2]


class Piece:
    """Words, tags and weights built segment by segment."""

    def __init__(self):
        self.words, self.tags, self.weights = [], [], []
        self.lang = "en"

    def add(self, text, label=None, weight=1.0):
        ws = [w for w, _, _ in textgen.words(text)]
        if not ws:
            return self
        self.words += ws
        self.tags += [OUTSIDE] * len(ws) if label is None else [IGNORE] * len(ws) if label == IGNORE \
            else _tags(label, len(ws))
        self.weights += [weight] * len(ws)
        return self


_NAMES = {}
_AVOID = set()


def _people(locale):
    if locale not in _NAMES:
        provider = importlib.import_module(f"faker.providers.person.{locale}").Provider
        given, family = set(), set()
        for field, into in (("first_names", given), ("first_names_male", given), ("first_names_female", given),
                            ("last_names", family)):
            values = getattr(provider, field, None) or ()
            into.update(str(v) for v in (list(values) if isinstance(values, dict) else values))
        avoid = _AVOID

        def ok(n):
            return n[:1].isupper() and n.replace("-", "").isalpha() and not any(w.lower() in avoid for w in n.split("-"))
        _NAMES[locale] = (sorted(n for n in given if ok(n)), sorted(n for n in family if ok(n)))
    return _NAMES[locale]


LOCALES = ["en_GB", "nl_NL", "de_DE", "fr_FR", "es_ES", "it_IT", "pl_PL", "tr_TR", "sv_SE", "cs_CZ", "pt_PT",
           "fi_FI", "hu_HU", "ro_RO", "dk_DK", "no_NO"]
OWN = {"en": "en_GB", "nl": "nl_NL", "de": "de_DE", "fr": "fr_FR"}


def given(rng, locale=None):
    return rng.choice(_people(locale or rng.choice(LOCALES))[0])


def family(rng, locale=None):
    return rng.choice(_people(locale or rng.choice(LOCALES))[1])


def word(rng, lang="en", least=3):
    while True:
        w = textgen.common_word(lang, rng)
        if len(w) >= least:
            return w


def title_word(rng, lang="en"):
    w = word(rng, lang, 4)
    return w[:1].upper() + w[1:]


def code(rng):
    """A form's or publication's code: "K-7", "1099-T", "15-B", "4", "IV", "22a"."""
    k = rng.random()
    letters = "ABCDEFGHJKLMNPRSTUVWXYZ"
    if k < 0.3:
        return f"{rng.choice(letters)}-{rng.randint(1, 12)}" + (rng.choice(["", "c", "S", "X"]) if rng.random() < 0.3 else "")
    if k < 0.55:
        return f"{rng.randint(100, 9999)}" + (f"-{rng.choice(letters)}" if rng.random() < 0.5 else "")
    if k < 0.75:
        return f"{rng.randint(1, 99)}-{rng.choice(letters)}"
    if k < 0.9:
        return str(rng.randint(1, 40)) + (rng.choice("abc") if rng.random() < 0.3 else "")
    return rng.choice(["I", "II", "III", "IV", "V", "VI", "IX", "XII"])


DOC_KINDS = ["Form", "Schedule", "Publication", "Pub.", "Notice", "Circular", "Annex", "Appendix", "Table",
             "Figure", "Fig.", "Section", "Chapter", "Article", "Part", "Rule", "Regulation", "Exhibit",
             "Worksheet", "Step", "Box", "Line", "Item", "Step", "Instructions for Form", "Revenue Procedure",
             "Order", "Docket", "Annex", "Volume", "Bulletin", "Page"]
TERM_TAILS = ["Rule", "Test", "Credit", "Income", "Benefits", "Deposit", "Depositor", "Period", "Schedule",
              "Summary", "Record", "Return", "Method", "Exemption", "Allowance", "Payments", "Wages", "Tax",
              "Account", "Certificate", "Program", "Service", "Plan", "Fund", "Act", "Statement", "Worksheet"]
TERM_HEADS = ["Monthly", "Quarterly", "Annual", "Semiweekly", "Weekly", "Federal", "State", "Additional", "Adjusted",
              "Supplemental", "Household", "Nonresident", "Resident", "Small", "Employer's", "Employee's",
              "Agricultural", "Seasonal", "Deferred", "Exempt", "Qualified", "Special", "Next-Day", "Same-Day",
              "Electronic", "Missing", "Incorrect", "Corrected", "Estimated", "Combined", "Advance", "Backup"]
REFERRING = ["See {r}.", "see {r} for details", "as explained in {r}", "described in {r}", "listed in {r}",
             "File {r} by the due date.", "Attach {r} to your return.", "Use {r} to report it.",
             "in {r}", "under {r}", "{r} (Rev. {m} {y})", "Get {r} online.", "Complete {r}, line {n}.",
             "Enter the amount from {r}.", "{r} explains how.", "Instructions are in {r}."]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
SHORT_MONTHS = ["Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."]


def _sentence(rng, lang="en", least=4, most=10):
    ws = [word(rng, lang, 2) for _ in range(rng.randint(least, most))]
    return " ".join(ws)


def references(rng, weight):
    p = Piece()
    for _ in range(rng.randint(2, 5)):
        r = rng.choice(DOC_KINDS) + " " + code(rng)
        if rng.random() < 0.2:
            r += f" ({rng.choice(DOC_KINDS)} {code(rng)})"
        s = rng.choice(REFERRING).format(r=r, m=rng.choice(MONTHS), y=rng.randint(1990, 2030), n=rng.randint(1, 30))
        if rng.random() < 0.5:
            p.add(_sentence(rng) + ",")
        p.add(s, weight=weight)
    return p


def terms(rng, weight):
    """Defined terms in title case inside running text and as headings."""
    p = Piece()
    for _ in range(rng.randint(2, 4)):
        term = " ".join([rng.choice(TERM_HEADS)] * (rng.random() < 0.7) + [title_word(rng)] * (rng.random() < 0.5)
                        + [rng.choice(TERM_TAILS)])
        k = rng.random()
        if k < 0.3:
            p.add(term, weight=weight).add(_sentence(rng, least=5) + ".")
        elif k < 0.6:
            p.add(f"Under the {term}, " + _sentence(rng) + ".", weight=weight)
        elif k < 0.8:
            p.add(f"{rng.choice(['If', 'When', 'Because'])} you are a {term.lower() if rng.random() < 0.2 else term}, "
                  + _sentence(rng) + ".", weight=weight)
        else:
            p.add(f"{rng.randint(1, 12)}. {term} . . . . . {rng.randint(2, 60)}", weight=weight)
    return p


def formulas(rng, weight):
    """The numbered statements and named objects of a paper."""
    p = Piece()
    thing = title_word(rng) + "-" + title_word(rng) if rng.random() < 0.6 else title_word(rng)
    for _ in range(rng.randint(2, 5)):
        k = rng.random()
        n = rng.randint(1, 9)
        if k < 0.2:
            p.add(f"{rng.choice(['Lemma', 'Theorem', 'Definition', 'Corollary', 'Proposition', 'Remark', 'Algorithm'])} "
                  f"{n}{'.' + str(rng.randint(1, 5)) if rng.random() < 0.3 else ''}.", weight=weight)
            p.add(f"A {thing} is " + _sentence(rng) + ".", weight=weight)
        elif k < 0.4:
            p.add(f"By Equation ({n}) and Lemma {rng.randint(1, 9)}, " + _sentence(rng) + ".", weight=weight)
        elif k < 0.6:
            p.add(f"We define {thing} as " + _sentence(rng, least=3, most=6) + ".", weight=weight)
        elif k < 0.8:
            i, j = rng.choice([("i", "j"), ("1", "2"), ("a", "b"), ("k", "l")])
            p.add(f"{thing}{i} and {thing}{j} " + _sentence(rng, least=3, most=6) + f" ({thing} {n}).", weight=weight)
        else:
            p.add(f"Each {thing} " + _sentence(rng, least=3, most=7) + f"; {rng.choice(['several', 'two', 'all'])} "
                  f"{thing}s form a {title_word(rng)}.", weight=weight)
    return p


JOURNAL_WORDS = ["Journal", "Review", "Letters", "Proceedings", "Transactions", "Annals", "Bulletin", "Quarterly",
                 "Reports", "Studies", "Nature", "Science", "Economics", "Finance", "Ecology", "Systems", "Research"]


def journal(rng):
    k = rng.random()
    if k < 0.4:
        return f"{rng.choice(['Journal', 'Review', 'Annals', 'Proceedings'])} of {title_word(rng)}" + \
            (f" and {title_word(rng)}" if rng.random() < 0.4 else "")
    if k < 0.7:
        return f"{title_word(rng)} {rng.choice(JOURNAL_WORDS)}"
    return rng.choice(JOURNAL_WORDS)


def author(rng):
    """A paper's author: "Vallin, P.", "Vallin, PK", "P. Vallin", "P.K. Vallin", "Paula Vallin"."""
    while True:
        text = _author(rng)
        if not _held(text):
            return text


def _held(text):
    return any(w.lower() in _AVOID for w, _, _ in textgen.words(text))


def _author(rng):
    fam = family(rng)
    ini = given(rng)[0] + "."
    if rng.random() < 0.3:
        ini += given(rng)[0] + "."
    k = rng.random()
    if k < 0.35:
        return f"{fam}, {ini}"
    if k < 0.55:
        return f"{fam}, {ini.replace('.', '')}"
    if k < 0.8:
        return f"{ini} {fam}"
    return f"{given(rng)} {fam}"


def cited(rng, weight):
    """Reference lists and citations: the authors are people, the rest names nobody."""
    p = Piece()
    for n in range(rng.randint(2, 5)):
        if rng.random() < 0.3:
            p.add(f"[{n + 1}]")
        for a in range(rng.randint(1, 4)):
            if a:
                p.add(rng.choice([",", " and", ", and", ";"]) if rng.random() < 0.8 else "&")
            p.add(author(rng), PERSON, weight)
        if rng.random() < 0.3:
            p.add(",").add("et al.", weight=weight)
        title = _sentence(rng, least=3, most=8)
        title = title[:1].upper() + title[1:]
        if rng.random() < 0.5:
            p.add(f"({rng.randint(1960, 2024)})").add(title + ".").add(journal(rng), weight=weight)
            p.add(f"Vol {rng.randint(1, 400)}, pp. {rng.randint(1, 300)}-{rng.randint(301, 900)}.", weight=weight)
        else:
            p.add(f", “{title},”").add(journal(rng), weight=weight)
            p.add(f", vol. {rng.randint(1, 99)}, no. {rng.randint(1, 12)}, {rng.randint(1960, 2024)}.", weight=weight)
    if rng.random() < 0.5:
        p.add(_sentence(rng) + " (")
        p.add(family(rng), PERSON, weight).add("and").add(family(rng), PERSON, weight)
        p.add(f"{rng.randint(1960, 2024)}).")
    return p


AGENCY_HEADS = ["Drug", "Food", "Energy", "Transport", "Housing", "Labour", "Maritime", "Aviation", "Revenue", "Health"]
ROLES = ["Administrator", "Secretary", "Commissioner", "Director", "Registrar", "Deputy Administrator", "Chairman",
         "Inspector", "Controller", "Examiner"]


def regulation(rng, weight):
    """Statutes, registers, role words and a dateline whose place is a place."""
    p = Piece()
    for _ in range(rng.randint(2, 4)):
        k = rng.random()
        if k < 0.25:
            p.add(f"{rng.randint(1, 50)} U.S.C. {rng.randint(100, 999)}" + (f"({rng.choice('abcd')})" if rng.random() < 0.5 else "")
                  + ";", weight=weight)
        elif k < 0.45:
            p.add(f"{rng.randint(1, 90)} FR {rng.randint(1000, 99999)}, {rng.choice(SHORT_MONTHS)} {rng.randint(1, 28)}, "
                  f"{rng.randint(1950, 2024)}.", weight=weight)
        elif k < 0.7:
            role = rng.choice(ROLES)
            p.add(f"The {role} may " + _sentence(rng, least=3, most=7) + ".", weight=weight)
            if rng.random() < 0.5:
                p.add(f"{role} .", weight=weight)
        elif k < 0.55:
            # Dotted abbreviations of a state, a code or a bulletin are no author's initials.
            abbr = "".join(c + "." for c in rng.sample("ABCDEFGHIJKLMNOPRSTUVW", rng.randint(2, 4)))
            p.add(rng.choice([f"{abbr} {rng.randint(1990, 2024)}-{rng.randint(1, 60)}",
                              f"the {abbr} {rng.choice(['Code', 'Bulletin', 'Register', 'Reports', 'Rules'])}",
                              f"{abbr} {rng.choice(['law', 'rules', 'tax', 'citizens', 'residents'])}",
                              f"in {abbr}", f"({abbr})"]) + ".", weight=weight)
        elif k < 0.85:
            p.add(f"Schedule {rng.choice(['I', 'II', 'III', 'IV', 'V'])}.", weight=weight)
            p.add(_sentence(rng) + ".")
        else:
            fake = _fakers("en")
            city = fake.city()
            while _held(city):
                city = fake.city()
            p.add(city, LOCATION, weight).add(f", {rng.choice(MONTHS)} {rng.randint(1, 28)}, {rng.randint(1950, 2024)}.")
            p.add(f"{rng.choice(AGENCY_HEADS)} {rng.choice(['', 'Enforcement ', 'Safety '])}Administration", ORG, weight)
    return p


_FAKE = {}


def _fakers(lang):
    if lang not in _FAKE:
        from faker import Faker
        f = Faker(textgen.LOCALES[lang])
        f.seed_instance(17) if hasattr(f, "seed_instance") else f.seed(17)
        _FAKE[lang] = f
    return _FAKE[lang]


def latin(rng, weight):
    from faker.providers.lorem.la import Provider
    words = Provider.word_list
    p = Piece()
    for _ in range(rng.randint(2, 5)):
        ws = [rng.choice(words) for _ in range(rng.randint(5, 14))]
        ws[0] = ws[0].capitalize()
        p.add(" ".join(ws) + ".", weight=weight)
    return p


ADDRESSEE = {"de": ["Herrn", "Frau", "An Herrn", "An Frau"], "nl": ["De heer", "Mevrouw", "T.a.v."],
             "fr": ["Monsieur", "Madame"], "en": ["Mr", "Ms", "Attn:"]}
SALUTE = {"de": ["Sehr geehrter Herr {s},", "Sehr geehrte Frau {s},"], "nl": ["Geachte heer {s},", "Geachte mevrouw {s},"],
          "fr": ["Monsieur {s},", "Madame {s},"], "en": ["Dear Mr {s},", "Dear Ms {s},"]}
KIN = {"de": ["Ihre Tochter", "Ihr Sohn", "Ihre Frau", "Ihr Mann", "Ihre Kollegin", "Ihr Kollege", "Unsere Mitarbeiterin",
              "Ihre Mutter", "Ihr Bruder"],
       "nl": ["Uw dochter", "Uw zoon", "Uw vrouw", "Uw man", "Uw collega", "Onze medewerker", "Uw moeder"],
       "fr": ["Votre fille", "Votre fils", "Votre épouse", "Votre mari", "Votre collègue", "Notre conseillère"],
       "en": ["Your daughter", "Your son", "Your wife", "Your husband", "Your colleague", "Our adviser", "Her mother"]}
KIN_PRED = {"de": ["darf Sie gern begleiten.", "wird Sie anrufen.", "hat die Unterlagen gebracht.", "ist eingeladen."],
            "nl": ["mag u begeleiden.", "belt u morgen.", "heeft de stukken gebracht.", "is ook welkom."],
            "fr": ["peut vous accompagner.", "vous appellera.", "a apporté le dossier.", "est invitée aussi."],
            "en": ["may come with you.", "will call you.", "brought the papers.", "is welcome too."]}
BODY = {"de": "wir bestätigen Ihren Termin am {d}. {m}.", "nl": "wij bevestigen uw afspraak op {d} {m}.",
        "fr": "nous confirmons votre rendez-vous du {d} {m}.", "en": "we confirm your appointment on {d} {m}."}


def word_surname(rng, lang):
    """A surname that is also a word of the letter's language, as many are ("Koch", "Visser", "Lefèvre"): a
    German noun, or another language's ordinary word with a capital; never a held-out letter's name."""
    while True:
        w = textgen.noun(lang, rng) if lang == "de" else word(rng, lang, 4)
        w = w[:1].upper() + w[1:]
        if w.lower() not in _AVOID:
            return w


ORIGIN_PREFIXES = ["Ober", "Unter", "Nieder", "Hinter", "Vorder", "Mittel", "Groß", "Klein", "Alt", "Neu", "Hoch",
                   "Ost", "West", "Süd", "Nord", "Hohen", ""]
ORIGIN_STEMS = [("berg", "berger"), ("bach", "bacher"), ("feld", "felder"), ("land", "länder"), ("land", "lander"),
                ("dorf", "dorfer"), ("dorf", "dörfer"), ("hof", "hofer"), ("wald", "walder"), ("holz", "holzer"),
                ("moos", "mooser"), ("brunn", "brunner"), ("see", "seer"), ("tal", "taler"), ("au", "auer"),
                ("bruck", "brucker"), ("hausen", "hauser"), ("stein", "steiner"), ("mühl", "mühlner"),
                ("wies", "wieser"), ("eck", "ecker"), ("reut", "reuter"), ("kirch", "kircher"), ("hain", "hainer")]


def origin_surname(rng):
    """A German surname naming where a family came from ("Unterberger", "Hochländer", "Kasseler"): a
    position and a landscape word with the suffix of origin, or a town of Faker's with "-er"."""
    while True:
        if rng.random() < 0.25:
            town = _fakers("de").city().split()[0].split("-")[0]
            name = town + ("er" if not town.endswith("er") else "")
        else:
            name = rng.choice(ORIGIN_PREFIXES) + rng.choice(ORIGIN_STEMS)[1]
            name = name[:1].upper() + name[1:]
            if rng.random() < 0.2:
                name = name[:-2] + rng.choice(["mann", "meier", "huber", "inger"])
        if name.isalpha() and not _held(name):
            return name


def letter(rng, weight):
    """A letter's address block with a call name in brackets, its salutation and a relative in apposition."""
    lang = rng.choice(list(OWN))
    loc = OWN[lang] if rng.random() < 0.6 else rng.choice(LOCALES)
    g, nick = given(rng, loc), given(rng, loc)
    roll = rng.random()
    s = word_surname(rng, lang) if roll < 0.3 else origin_surname(rng) if roll < 0.5 and lang == "de" else family(rng, loc)
    fake = _fakers(lang)
    p = Piece()
    p.lang = lang
    if rng.random() < 0.7:
        p.add(rng.choice(ADDRESSEE[lang]))
    name = f"{g} ({nick}) {s}" if rng.random() < 0.6 else f"{g} {s}"
    p.add(name, PERSON, weight)
    street, town = fake.street_address(), fake.postcode() + " " + fake.city()
    while _held(street) or _held(town):
        street, town = fake.street_address(), fake.postcode() + " " + fake.city()
    p.add(street, IGNORE).add(town, IGNORE)
    p.add(rng.choice(SALUTE[lang]).split("{s}")[0])
    p.add(s, PERSON, weight)
    p.add(",")
    p.add(BODY[lang].format(d=rng.randint(1, 28), m=rng.randint(1, 12)))
    other = given(rng, loc) + " " + (s if rng.random() < 0.5 else origin_surname(rng) if lang == "de" and
                                     rng.random() < 0.3 else family(rng, loc))
    p.add(rng.choice(KIN[lang]) + ",").add(other, PERSON, weight).add(",").add(rng.choice(KIN_PRED[lang]))
    return p


HEADERS = {"en": ("From:", "To:", "Subject:"), "de": ("Von:", "An:", "Betreff:"), "nl": ("Van:", "Aan:", "Onderwerp:"),
           "fr": ("De :", "À :", "Objet :")}


def mail(rng, weight):
    """Header lines naming several people in small letters, separated by semicolons."""
    lang = rng.choice(list(HEADERS))
    frm, to, subj = HEADERS[lang]
    p = Piece()
    p.lang = lang

    def person():
        loc = rng.choice(LOCALES)
        n = f"{given(rng, loc)} {family(rng, loc)}"
        return n.lower() if rng.random() < 0.8 else n

    p.add(frm).add(person(), PERSON, weight)
    p.add(to)
    for i in range(rng.randint(2, 4)):
        if i:
            p.add(";")
        p.add(person(), PERSON, weight)
    p.add(subj).add(_sentence(rng, lang if lang != "fr" else "fr", 1, 3))
    return p


KINDS = [(references, 3), (terms, 3), (formulas, 2), (cited, 3), (regulation, 2), (latin, 1), (letter, 2), (mail, 2)]


def invented(rng, count, weight, avoid=frozenset()):
    """`count` pieces of the kinds above, each (lang, words, tags, weights), drawing no name word in `avoid`
    (lower case)."""
    if set(avoid) != _AVOID:
        _AVOID.clear()
        _AVOID.update(avoid)
        for k in [k for k in _NAMES]:
            del _NAMES[k]
    kinds = [k for k, n in KINDS for _ in range(n)]
    out = []
    for _ in range(count):
        kind = rng.choice(kinds)
        p = kind(rng, weight)
        out.append((p.lang, p.words[:250], p.tags[:250], p.weights[:250]))
    return out


if __name__ == "__main__":
    import sys
    r = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    for lang, ws, tags, _ in invented(r, 12, 2.0):
        print(" ".join(f"[{w}]" if t else w for w, t in zip(ws, tags)))
