#!/usr/bin/python3
"""Trains the student entity model and writes the model folder.

    /usr/bin/python3 tools/textmodel/train.py resources/TextModel [--steps N] [--threads T]

Runs on Debian's python3-torch 1.13 on the CPU, never in CI. Seeds are fixed (SEED below).
Debian's torch uses the reference BLAS unless OpenBLAS is chosen; for a tolerable speed run it with
    LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-pthread OPENBLAS_NUM_THREADS=1
Writes into the folder: tokenizer.json, idmap.bin, model.pt (TorchScript), manifest.json (with
the model file's sha256 and the operating point calibrated on held-out text), training.json
(data sources, licences, seeds, held-out figures per language), and tokenizer-check.json (words
and the ids this script's encoder gives, which the detector's tests compare with its own).
"""
import argparse
import collections
import hashlib
import json
import math
import os
import random
import re
import sys
import time
from typing import Dict

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpe  # noqa: E402
import cases  # noqa: E402
import realeval  # noqa: E402
import realtags  # noqa: E402
import textgen  # noqa: E402
from train_templates import TEMPLATES  # noqa: E402

SEED = 20261213
SEQ = 512
CLASSES = 33


class Block(torch.nn.Module):
    def __init__(self, dim, dilation):
        super().__init__()
        self.norm = torch.nn.LayerNorm(dim)
        self.conv = torch.nn.Conv1d(dim, 2 * dim, 5, padding=2 * dilation, dilation=dilation)
        self.drop = torch.nn.Dropout(0.1)

    def forward(self, x, keep):
        y = self.norm(x).transpose(1, 2)
        a, b = self.conv(y).chunk(2, dim=1)
        y = (a * torch.sigmoid(b)).transpose(1, 2)
        return (x + self.drop(y)) * keep


class Student(torch.nn.Module):
    """A gated dilated-convolution tagger: fast on one CPU core, context of about 60 tokens."""

    def __init__(self, vocab, dim=128, dilations=(1, 2, 4, 8, 1, 2)):
        super().__init__()
        self.embed = torch.nn.Embedding(vocab, dim, padding_idx=0)
        self.blocks = torch.nn.ModuleList([Block(dim, d) for d in dilations])
        self.norm = torch.nn.LayerNorm(dim)
        self.out = torch.nn.Linear(dim, CLASSES)

    def features(self, ids, mask):
        keep = mask.unsqueeze(-1).to(torch.float32)
        x = self.embed(ids) * keep
        for block in self.blocks:
            x = block(x, keep)
        return self.out(self.norm(x))


class Exported(torch.nn.Module):
    """forward(ids [1,512] int32, mask [1,512] int32) -> {"logits": [1,512,33]}; only the used
    prefix of the window is computed, the rest is zero."""

    def __init__(self, student):
        super().__init__()
        self.student = student

    def forward(self, ids, mask) -> Dict[str, torch.Tensor]:
        used = int(mask[0].sum().item())
        if used < 1:
            used = 1
        logits = torch.zeros(1, 512, 33)
        part = self.student.features(ids[:, :used].long(), mask[:, :used].long())
        logits[:, :used, :] = part
        return {"logits": logits}


def examples(rng, count, langs, foreign=0.0, lower=0.0, upper=0.0):
    out = []
    fillers = {l: textgen.Filler(l, SEED + i, foreign, lower, upper) for i, l in enumerate(langs)}
    for k in range(count):
        lang = langs[k % len(langs)]
        text, spans = textgen.document(TEMPLATES[lang], fillers[lang], rng, rng.randint(1, 10))
        ws, tags = textgen.tag_words(text, spans)
        out.append((lang, [w for w, _, _ in ws][:250], tags[:250]))
    return out


def _name_tags(label, count):
    base = 1 + 4 * label
    return [base + 3] if count == 1 else [base] + [base + 1] * (count - 2) + [base + 2]


def _untagged_run(ws, tags, i):
    """End of the run of untagged capitalised words (with particles and initials) starting at i."""
    j, n = i, len(ws)
    while j < n and j - i < 6 and tags[j] == realtags.IGNORE and \
            (ws[j][:1].isupper() or ws[j] in realtags.PARTICLES or ws[j] == "." and len(ws[j - 1]) == 1):
        j += 1
    while j > i + 1 and ws[j - 1] in realtags.PARTICLES:
        j -= 1
    return j


# Words after which real text names a person, a place, or either ("de Gaulle", "de Madrid").
PERSON_CUES = {"by", "von", "par"}
PLACE_CUES = {"in", "from", "nach", "aus", "à", "en", "naar", "uit"}
EITHER_CUES = {"de"}
# Subject pronouns that start a sentence where real text as often puts a name ("Joey arbeitet ...").
SUBJECTS = {"en": {"He", "She"}, "de": {"Er"}, "fr": {"Il", "Elle"}, "es": {"Él", "Ella"},
            "it": {"Lui", "Lei"}, "nl": {"Hij", "Zij"}}


# Courtesy titles before a surname, per language; English counts the title in the name ("Ms Baker",
# as the generated "Mr. Smith"), the others leave it out as their letter templates do ("Geachte heer
# {P}").
TITLED = {"en": ["Mr", "Ms", "Mrs", "Dr", "Mr.", "Ms.", "Mrs.", "Dr."], "nl": ["heer", "mevrouw", "dhr.", "mevr."],
          "de": ["Herr", "Frau", "Dr."], "fr": ["Madame", "Monsieur", "M.", "Mme"],
          "es": ["Sr.", "Sra.", "señor", "señora"], "it": ["Sig.", "Sig.ra", "signor", "signora", "dott."]}
# Salutations and the titles that agree with them.
GREETINGS = {"en": [("Dear", TITLED["en"])],
             "nl": [("Geachte", TITLED["nl"]), ("Beste", ["heer", "mevrouw"])],
             "de": [("Sehr geehrter", ["Herr"]), ("Sehr geehrte", ["Frau"]), ("Lieber", ["Herr"]),
                    ("Liebe", ["Frau"]), ("Sehr geehrte", ["Frau Dr."]), ("Sehr geehrter", ["Herr Dr."])],
             "fr": [("", ["Madame", "Monsieur"]), ("Chère", ["Madame"]), ("Cher", ["Monsieur"]),
                    ("Bonjour", ["Madame", "Monsieur"])],
             "es": [("Estimado", ["Sr.", "señor"]), ("Estimada", ["Sra.", "señora"])],
             "it": [("Gentile", ["Sig.", "Sig.ra", "signora", "dott."]), ("Egregio", ["Sig.", "signor"]),
                    ("Gentile", ["dott.ssa"])]}


def surname(filler, rng, lang):
    """A surname, as often an ordinary word of the language as a listed one: after a title real
    letters name "Ms Voorbeeld", "Herr Salz", "Mr Baker"."""
    if rng.random() < 0.6:
        return filler.fake.last_name()
    w = textgen.noun(lang, rng) if lang == "de" else textgen.common_word(lang, rng)
    return w[:1].upper() + w[1:]


def titled(filler, rng, lang, title=None):
    """(words, tags) of a courtesy title and a surname."""
    title = [w for w, _, _ in textgen.words(title or rng.choice(TITLED[lang]))]
    name = [w for w, _, _ in textgen.words(surname(filler, rng, lang))]
    if lang == "en":
        return title + name, _name_tags(0, len(title) + len(name))
    return title + name, [0] * len(title) + _name_tags(0, len(name))


def salutation(filler, rng, lang):
    """(words, tags) of a letter's salutation with a title ("Dear Ms Voorbeeld,", "Sehr geehrte Frau
    Salz,", "Estimada Sra. Gómez:")."""
    lang = lang if lang in TITLED else "en"
    greeting, titles = rng.choice(GREETINGS[lang])
    greeting = [w for w, _, _ in textgen.words(greeting)]
    ws, tags = titled(filler, rng, lang, rng.choice(titles))
    end = ":" if lang == "es" and rng.random() < 0.7 else ","
    return greeting + ws + [end], [0] * len(greeting) + tags + [0]


# Places that real text names often, in the languages here: tagged where they stand alone in real
# text (not inside a longer run of capitalised words such as "New York Times" or "Paris Hilton").
KNOWN_PLACES = set("""
Europe Europa Afrika Africa Afrique África Asia Asien Asie America Amerika Amérique América Australia Australien
Australie Antarctica Antartide Antártida
England Inghilterra Inglaterra Angleterre Britain Scotland Schottland Écosse Escocia Scozia Ireland Irland Irlande
Irlanda Ierland Wales France Frankrijk Frankreich Francia Germany Deutschland Duitsland Allemagne Alemania Germania
Spain Spanien Spanje Espagne España Spagna Italy Italien Italië Italie Italia Portugal Portogallo Holland Nederland
Niederlande Olanda Holanda Belgium Belgien België Belgique Bélgica Belgio Switzerland Schweiz Zwitserland Suisse Suiza
Svizzera Austria Österreich Oostenrijk Autriche Greece Griechenland Griekenland Grèce Grecia Russia Russland Rusland
Russie Rusia China Chine Cina Japan Japon Japón Giappone India Indien Inde Egypt Ägypten Egypte Égypte Egipto Egitto
Israel Israele Mexico Mexiko México Messico Canada Kanada Canadá Brazil Brasilien Brazilië Brésil Brasil Brasile
Argentina Argentinien Argentine Cuba Kuba Sweden Schweden Zweden Suède Suecia Svezia Norway Norwegen Noorwegen Norvège
Noruega Norvegia Poland Polen Pologne Polonia Turkey Türkei Turkije Turquie Turquía Turchia Vietnam Afghanistan Iraq
Irak Iran Korea Korea Corea Texas California Kalifornien Kalifornië Californie Florida Bavaria Bayern Baviera
Sicily Sizilien Sicilia Sicile Toscana Tuscany Sardegna Sardinia Andalucía Cataluña Catalunya Galicia Provence
London Londen Londres Londra Paris Parigi París Berlin Berlino Berlín Rome Rom Roma Madrid Barcelona Barcellona
Barcelone Vienna Wien Viena Vienne Wenen Munich München Monaco Múnich Hamburg Amburgo Hamburgo Köln Cologne Colonia
Frankfurt Francoforte Dresden Leipzig Stuttgart Bonn Göttingen Heidelberg Zürich Zurich Geneva Genf Genève Ginevra
Ginebra Amsterdam Rotterdam Brussels Brüssel Brussel Bruxelles Bruselas Bruxelles Milan Mailand Milano Milán
Naples Neapel Napoli Nápoles Venice Venedig Venezia Venecia Venise Turin Turijn Torino Genova Genoa Genua Firenze
Florenz Florencia Bologna Pisa Palermo Verona Trieste Sanremo Lisbon Lissabon Lisboa Lisbonne Seville Sevilla Séville
Valencia Toledo Granada Bilbao Lyon Marseille Marsiglia Marsella Bordeaux Toulouse Nizza Stockholm Oslo Copenhagen
Kopenhagen Copenhague Helsinki Dublin Edinburgh Oxford Cambridge Manchester Liverpool Moscow Moskau Moscou Mosca Moscú
Prague Prag Praga Warsaw Warschau Varsovia Varsavia Budapest Athens Athen Athènes Atene Atenas Istanbul Jerusalem
Gerusalemme Jerusalén Jérusalem Cairo Kairo Tokyo Tokio Beijing Peking Pechino Pekín Shanghai Delhi Bombay Mumbai
Hollywood Chicago Boston Washington Philadelphia Seattle Atlanta Miami Moscow Manhattan Brooklyn Montreal Montréal
Toronto Vancouver Sydney Melbourne Buenos Aires
""".split()) | {"New York", "Los Angeles", "San Francisco", "Las Vegas", "New Orleans", "New Jersey", "Buenos Aires",
                 "Rio de Janeiro", "São Paulo", "Sao Paulo", "Mexico City", "Hong Kong", "New Delhi", "Den Haag",
                 "The Hague", "United States", "Stati Uniti", "Estados Unidos", "États-Unis", "Vereinigte Staaten",
                 "Verenigde Staten", "Great Britain", "Soviet Union", "Sowjetunion", "Unione Sovietica",
                 "Unión Soviética", "Union soviétique", "Sovjet-Unie", "South Africa", "Südafrika", "Sudafrica",
                 "Sudáfrica", "Afrique du Sud", "Zuid-Afrika", "Costa Rica", "Puerto Rico", "Silicon Valley",
                 "Wall Street", "Middle East", "Far East", "Latin America", "North America", "South America",
                 "Nordamerika", "Südamerika", "America Latina", "América Latina", "Amérique latine",
                 "Sankt Petersburg", "Saint Petersburg", "San Pietroburgo", "San Petersburgo"} - {"Buenos", "Aires"}
_PLACE_WORDS = {}
for _p in KNOWN_PLACES:
    _PLACE_WORDS.setdefault(_p.split(" ")[0], []).append(_p.split(" "))


def known_places(ws, tags, rng, share):
    """Tags a share of the places of KNOWN_PLACES that stand alone in real text (the whole run of
    untagged capitalised words, and not signing a quotation after a dash), so that places are also
    learnt where real text names them."""
    out = list(tags)
    n = len(ws)
    i = 0
    while i < n:
        cands = _PLACE_WORDS.get(ws[i])
        if not cands or i and (ws[i - 1] in realtags.SIGNING or
                                                               ws[i - 1].lower() in realtags.TITLES):
            i += 1
            continue
        done = False
        for place in sorted(cands, key=len, reverse=True):
            k = len(place)
            if ws[i:i + k] != place or any(t != realtags.IGNORE for t in tags[i:i + k]):
                continue
            before = ws[i - 1] if i else ""
            after = ws[i + k] if i + k < n else ""
            alone = not (before[:1].isupper() and tags[i - 1] == realtags.IGNORE) and \
                not (after[:1].isupper() or after in ("'", "’", "&") or after[:1].isdigit())
            if alone and rng.random() < share:
                out[i:i + k] = _name_tags(2, k)
            i += k
            done = True
            break
        if not done:
            i += 1
    return out


def _name_word(w, lexicon):
    """A capitalised word that may be part of a person's name: listed as a name or no ordinary word
    of any language (nor a German noun), and no title, people, month or well-known place."""
    low = w.lower()
    if not w[:1].isupper() or len(w) > 1 and w.isupper() or low in realtags.TITLES or low in realtags.PEOPLES \
            or low in realtags.CALENDAR or low in realtags.UNSIGNED or w in _PLACE_WORDS:
        return False
    if w in lexicon.names:
        return True
    return len(w) > 1 and not lexicon.is_any_common(w) and not lexicon.is_german_noun(w)


# Words after a name that make it the name of a law, a rule or a saying ("Cole's Law", "Finagle's
# Third Law", "Skinner's Constant"): such a name names no person here.
EPONYMOUS = {"law", "laws", "rule", "rules", "principle", "axiom", "corollary", "lemma", "theorem", "constant",
             "creed", "precept", "admonition", "hypothesis", "observation", "maxim", "paradox", "razor",
             "conjecture", "postulate", "dictum", "proverb"}
QUOTES = {"\"": "\"", "“": "”", "„": "“", "«": "»"}


def eponyms_and_titles(ws, tags, lexicon, lang):
    """Tags outside what surely names nobody though capitalised: the name in a law's or a rule's name
    ("Cole's Law", "Finagle's Third Law") and a title in quotes made only of ordinary words that no
    name list holds, in the text's language or English ("Sweating Out Taxes", "The Light Fantastic"),
    where the real-text tagger leaves
    capitalised words unsure. Returns the tags."""
    out, n = list(tags), len(ws)
    for i in range(n - 2):
        if ws[i] in ("'", "’") and ws[i + 1] == "s" and i and ws[i - 1][:1].isupper():
            k = i + 2
            while k < n and k < i + 4 and ws[k][:1].isupper() and ws[k].lower() not in EPONYMOUS:
                k += 1
            if k < n and ws[k].lower() in EPONYMOUS:
                start = i - 1
                while start > i - 3 and start > 0 and ws[start - 1][:1].isupper() and \
                        out[start - 1] == realtags.IGNORE:
                    start -= 1
                for j in range(start, k + 1):
                    if out[j] == realtags.IGNORE:
                        out[j] = realtags.OUTSIDE
    i = 0
    while i < n:
        close = QUOTES.get(ws[i])
        end = next((k for k in range(i + 1, n) if ws[k] == close), None) if close else None
        if end is None:
            i += 1
            continue
        inner = ws[i + 1:end]
        caps = [x for x in inner if x[:1].isupper()]
        if 2 <= len(caps) and end - i <= 12 and \
                all(x[:1].isupper() or not x.isalpha() or lexicon.is_common(x, lang) for x in inner) and \
                all(lexicon.is_common(x, lang) and x not in lexicon.proper and x not in _PLACE_WORDS for x in caps):
            for j in range(i + 1, end):
                if out[j] == realtags.IGNORE:
                    out[j] = realtags.OUTSIDE
        i = end + 1
    return out


def real_names(ws, tags, lexicon, rng, share):
    """Tags, in a share of the places, the real people that real prose surely names, so that names
    are learnt as positives where real text puts them and not only from generated ones: a
    quotation signed after a dash with one to three capitalised name words that end the piece or
    stand before a comma, a full stop or a bracket ("-- Gaspare", "-- Casey Stengel, on baseball"),
    and two or three such words in running text led by a given name that is no ordinary word of
    any language ("Karl Klammer said"). Returns the tags and the indices of the words tagged."""
    out, put, i, n = list(tags), [], 0, len(ws)
    while i < n:
        if tags[i] != realtags.IGNORE or not ws[i][:1].isupper() or \
                i and ws[i - 1][:1].isupper() and tags[i - 1] == realtags.IGNORE:
            i += 1
            continue
        j = _untagged_run(ws, tags, i)
        run = [w for w in ws[i:j] if w != "."]
        after = ws[j] if j < n else ""
        ends = after in ("", ",", ".", "(", "[", ";", "!", "?")
        names = 1 <= len(run) <= 3 and len(run[-1]) > 1 and all(_name_word(w, lexicon) or w in realtags.PARTICLES or len(w) == 1
                                           for w in run) and _name_word(run[-1], lexicon)
        signed = i and ws[i - 1] in ("-", "—", "–") and ends and names
        running = not signed and names and len(run) >= 2 and ws[i] in lexicon.given and \
            not lexicon.is_any_common(ws[i]) and after not in ("&", "'", "’") and not after[:1].isupper()
        if (signed or running) and rng.random() < share:
            out[i:j] = _name_tags(0, j - i)
            put += range(i, j)
        i = max(j, i + 1)
    return out, put


def subjects(ws, tags, marks, filler, rng, lang, share):
    """A share of the subject pronouns that start a sentence become a generated, tagged person,
    so that a name starting a sentence is learnt from real sentences, not only generated ones.
    `marks` flags words to weigh more; returns the words, the tags and the flags, the names put in
    flagged."""
    out_w, out_t, out_m = [], [], []
    for i, w in enumerate(ws):
        if w in SUBJECTS.get(lang, ()) and tags[i] in (realtags.OUTSIDE, realtags.IGNORE) and \
                (i == 0 or ws[i - 1] in (".", "!", "?", "\"", "«", "„")) and rng.random() < share:
            if lang in TITLED and rng.random() < 0.2:
                name, name_tags = titled(filler, rng, lang)
            else:
                text = filler.fake.first_name() if rng.random() < 0.6 else filler._person()
                name = [x for x, _, _ in textgen.words(text)]
                name_tags = _name_tags(0, len(name))
            out_w += name
            out_t += name_tags
            out_m += [t != 0 for t in name_tags]
            continue
        out_w.append(w)
        out_t.append(tags[i])
        out_m.append(marks[i])
    return out_w, out_t, out_m


# A given name standing alone inside a sentence: after a semicolon, a comma or a conjunction, with a
# short predicate of the language after it. Letters and e-mails name a colleague so ("...; Jan can
# sign too"), where no title or surname says it is a name. The predicates are this project's own.
CLAUSE_PREDICATES = {
    "en": ["will call you tomorrow", "already has the papers", "can sign as well", "is away next week",
           "sends the letter on Monday", "asked about the invoice", "knows about it", "will bring the keys",
           "has agreed to the date", "can answer your questions"],
    "nl": ["belt u morgen terug", "heeft de stukken al", "komt ook langs", "is volgende week met verlof",
           "stuurt de brief na", "kan ook tekenen", "wil graag een afspraak", "weet ervan",
           "neemt het dossier over", "vraagt naar de factuur"],
    "de": ["ruft Sie morgen an", "hat die Unterlagen schon", "kommt auch vorbei", "ist nächste Woche im Urlaub",
           "schickt den Brief nach", "kann auch unterschreiben", "möchte einen Termin", "weiß davon",
           "übernimmt die Akte", "fragt nach der Rechnung"],
    "fr": ["vous rappellera demain", "a déjà les documents", "passera aussi", "est en congé la semaine prochaine",
           "enverra la lettre", "peut aussi signer", "souhaite un rendez-vous", "est au courant",
           "reprend le dossier", "demande la facture"],
    "es": ["le llamará mañana", "ya tiene los documentos", "también pasará", "está de vacaciones la próxima semana",
           "enviará la carta", "también puede firmar", "quiere una cita", "ya lo sabe", "lleva el expediente",
           "pregunta por la factura"],
    "it": ["la richiamerà domani", "ha già i documenti", "passerà anche lui", "è in ferie la prossima settimana",
           "manderà la lettera", "può anche firmare", "vuole un appuntamento", "lo sa già", "segue la pratica",
           "chiede della fattura"],
}
CONJUNCTIONS = {"en": ["and", "but"], "nl": ["en", "maar"], "de": ["und", "aber"], "fr": ["et", "mais"],
                "es": ["y", "pero"], "it": ["e", "ma"]}
# Subject pronouns inside a sentence, where real text as often puts a given name ("..., and she left").
CLAUSE_PRONOUNS = {"en": {"he", "she"}, "de": {"er"}, "fr": {"il", "elle"}, "es": {"él", "ella"},
                   "it": {"lui", "lei"}, "nl": {"hij", "zij"}}

_GIVEN = {}


def heldout_names():
    """The name words of the held-out letters that measure the model (heldout-letters/*.names and the
    people of detect-eval's letters): no generated clause uses them, so the figures stay held out."""
    here = os.path.dirname(os.path.abspath(__file__))
    out = set()
    folder = os.path.join(here, "heldout-letters")
    for name in os.listdir(folder) if os.path.isdir(folder) else ():
        if name.endswith(".names"):
            out.update(w.lower() for w in open(os.path.join(folder, name), encoding="utf-8").read().split())
    letters = os.path.join(here, "..", "detect-eval", "LetterTexts.cpp")
    if os.path.exists(letters):
        for person in re.findall(r'\{"[^"]*", "([^"]*)", "[^"]*", "([^"]*)"\}', open(letters, encoding="utf-8").read()):
            out.update(w.lower() for part in person for w in part.split())
    return out


def given_names(lang):
    """Given names for lone-name clauses: the language's own (Faker's locale) and those of every locale that
    writes in Latin letters, without the held-out letters' names."""
    if lang not in _GIVEN:
        import importlib
        avoid = heldout_names()
        provider = importlib.import_module(f"faker.providers.person.{textgen.LOCALES[lang]}").Provider
        own = set()
        for field in ("first_names", "first_names_male", "first_names_female"):
            values = getattr(provider, field, None) or ()
            own.update(str(v) for v in (list(values) if isinstance(values, dict) else values))
        world = textgen.world_names()[0]
        _GIVEN[lang] = (sorted(n for n in own if n[:1].isupper() and n.lower() not in avoid and " " not in n),
                        [n for n in world if n.lower() not in avoid and " " not in n])
    return _GIVEN[lang]


def lone_given(rng, lang):
    """A given name alone: the language's own two times in three, else one of any locale."""
    own, world = given_names(lang)
    return rng.choice(own if own and rng.random() < 2 / 3 else world)


def clauses(ws, tags, marks, rng, lang, share):
    """A share of the pieces get a lone given name inside a sentence: a real sentence's full stop becomes a
    semicolon, a comma or a comma and a conjunction followed by a given name and a predicate ("...; Jan
    can sign too."), and in prose a share of the subject pronouns after a semicolon, a comma or a
    conjunction become a given name (", and she left" -> ", and Jan left"). Returns the words, the tags and
    the flags (the names put in flagged)."""
    lang = lang if lang in CLAUSE_PREDICATES else "en"
    ws, tags, marks = list(ws), list(tags), list(marks)
    for i in range(1, len(ws)):
        if ws[i] in CLAUSE_PRONOUNS[lang] and tags[i] in (realtags.OUTSIDE, realtags.IGNORE) and \
                (ws[i - 1] in (";", ",") or ws[i - 1] in CONJUNCTIONS[lang]) and rng.random() < share:
            ws[i], tags[i], marks[i] = lone_given(rng, lang), _name_tags(0, 1)[0], True
    if rng.random() >= share:
        return ws, tags, marks
    ends = [i for i in range(1, min(len(ws), 200)) if ws[i] == "." and tags[i] in (realtags.OUTSIDE, realtags.IGNORE)
            and len(ws[i - 1]) > 1 and ws[i - 1].isalpha()]
    if not ends:
        return ws, tags, marks
    at = rng.choice(ends)
    roll = rng.random()
    lead = [";"] if roll < 0.5 else [","] if roll < 0.65 else [",", rng.choice(CONJUNCTIONS[lang])]
    pred = [w for w, _, _ in textgen.words(rng.choice(CLAUSE_PREDICATES[lang]))]
    clause = lead + [lone_given(rng, lang)] + pred
    flags = [False] * len(lead) + [True] + [False] * len(pred)
    ctags = [realtags.OUTSIDE] * len(lead) + _name_tags(0, 1) + [realtags.OUTSIDE] * len(pred)
    ws[at:at] = clause
    tags[at:at] = ctags
    marks[at:at] = flags
    return ws, tags, marks


def placed(ws, tags, filler, rng, signatures, share):
    """Real text names people and places that no list knows, where the real-text tagger can only
    leave them untagged: a quotation's signature after a dash ("-- Ambrose Bierce"), people in chat
    lines ("<nick> Joey: ...", "<Joey> ...", "* Joey ..."), a name after "by", "von" or "par", a place after "in" or
    "nach". In a share of those positions (`signatures` for signatures, `share` for the others) a
    generated name or place takes the place of the untagged capitalised words and is tagged, so
    that the model also learns names where real text puts them, not only in generated sentences.
    Returns the words, the tags and the indices of the people put in after a dash or in a chat line,
    the positions that a model trained on generated text misses most."""
    out_w, out_t, put, i, n = [], [], [], 0, len(ws)
    while i < n:
        label, p = None, 0.0
        if i and ws[i][:1].isupper() and tags[i] == realtags.IGNORE:
            prev = ws[i - 1]
            if prev in ("-", "—", "–"):
                label, p = 0, signatures
            elif prev == ">" and i >= 3 and ws[i - 3] == "<" and _untagged_run(ws, tags, i) < n and \
                    ws[_untagged_run(ws, tags, i)] in (":", ","):
                label, p = 0, share
            elif prev == "<" and i + 1 < n and ws[i + 1] == ">" or \
                    prev == "*" and (i < 2 or ws[i - 2] in (".", "!", "?", ">", ":")):
                label, p = 0, share
            elif prev in PERSON_CUES:
                label, p = 0, share
            elif prev in PLACE_CUES:
                label, p = 2, share
            elif prev in EITHER_CUES:
                label, p = rng.choice((0, 2)), share
        if label is not None and p and rng.random() < p:
            j = _untagged_run(ws, tags, i)
            if label == 0 and ws[i - 1] in (">", "<", "*"):
                text = filler.fake.first_name() if rng.random() < 0.7 else filler._person()
            else:
                text = filler._person() if label == 0 else filler.location()
            name = [w for w, _, _ in textgen.words(text)]
            if label == 0 and ws[i - 1] in (">", "<", "*", "-", "—", "–"):
                put += range(len(out_w), len(out_w) + len(name))
            out_w += name
            out_t += _name_tags(label, len(name))
            i = j
            continue
        out_w.append(ws[i])
        out_t.append(tags[i])
        i += 1
    return out_w, out_t, put


def chat_line(filler, rng):
    """A chat line as logs quote them, with a generated person: the addressee ("<nick> Name: "), the
    speaker ("<Name> ") or the one who acts ("* Name ")."""
    name = filler.fake.first_name() if rng.random() < 0.7 else filler._person()
    nw = [w for w, _, _ in textgen.words(name)]
    roll = rng.random()
    if roll < 0.3:
        return ["<"] + nw + [">"], [0] + _name_tags(0, len(nw)) + [0]
    if roll < 0.45:
        return ["*"] + nw, [0] + _name_tags(0, len(nw))
    nick = rng.choice(filler._person().split()).lower()[:rng.randint(3, 8)]
    ws = ["<"] + [w for w, _, _ in textgen.words(nick)] + [">"]
    return ws + nw + [":"], [0] * len(ws) + _name_tags(0, len(nw)) + [0]


def sentence_ends(ws, tags):
    """Where a sentence may be put in: the start and after every sentence end that is no part of a
    tagged name ("Ms. Baker")."""
    return [0] + [i + 1 for i, w in enumerate(ws) if w in (".", "!", "?") and i < 200 and
                  (i >= len(tags) or tags[i] in (realtags.OUTSIDE, realtags.IGNORE))]


_HEADING_WORDS = {}


def heading_words(chunks, least=3):
    """Per language, the ordinary words that its real training text writes in lower case at least `least`
    times (a heading's words are frequent ones), without any word a name list of any locale holds."""
    given, family = textgen.world_names()
    avoid = set(given) | set(family) | textgen.generated_names()
    counts = {}
    for lang, _, ws, _ in chunks:
        c = counts.setdefault(lang, collections.Counter())
        c.update(w for w in ws if len(w) >= 3 and w.isalpha() and w.islower())
    for lang, c in counts.items():
        common = set(textgen.common_words(lang)) if lang in textgen.WORD_LISTS else set()
        _HEADING_WORDS[lang] = sorted(w for w, n in c.items() if n >= least and w in common
                                      and w[:1].upper() + w[1:] not in avoid)


def heading(rng, lang):
    """(words, tags) of a heading, a table label or a contents line of ordinary words in title case, all
    outside any entity ("Monthly Deposit Schedule", "4. Payroll Period . . . . 12", "See Publication 15"):
    documents write their terms so, and a model trained on letters reads them as names. No word that a
    name list of any locale holds is used ("Green", "Rose" stay names)."""
    pool = _HEADING_WORDS.get(lang) or _HEADING_WORDS["en"]
    words = [w[:1].upper() + w[1:] for w in (rng.choice(pool) for _ in range(rng.choice((1, 1, 2, 2, 2, 3, 4))))]
    if len(words) >= 3 and lang == "en" and rng.random() < 0.4:
        words.insert(rng.randint(1, len(words) - 1), rng.choice(("and", "of", "for", "the", "to")))
    form = rng.random()
    if form < 0.2:
        words = [f"{rng.randint(1, 30)}", "."] + words
    elif form < 0.35:
        words = ["See"] + words + [str(rng.randint(1, 999))]
    elif form < 0.5:
        words = words + ["."] * rng.randint(3, 8) + [str(rng.randint(1, 80))]
    elif form < 0.6:
        words = words + [":"]
    elif form < 0.7:
        words = words + ["(", "".join(w[0] for w in words if w[:1].isupper()), ")"]
    return words, [0] * len(words)


def real_examples(chunks, rng, langs, mix, foreign, lower, signatures=0.0, names=0.0, starts=0.0, focus=1.0,
                  places=0.0, salutes=0.0, real_people=0.0, lexicon=None, titles=False, hard=1.0,
                  hard_lower=False, headings=0.0, clause_share=0.0):
    """Partly tagged real text (realtags.py); in a share `mix` of the pieces one or two generated
    sentences with entities stand between two real sentences, so that names are also met in the
    company of real text; a share `signatures` of the signatures and `names` of the other places
    where real text names someone get generated names (placed()), a share `names` / 4 of the
    prose pieces starts a line with a generated chat line, and a share `starts` of the subject
    pronouns starting a sentence become names (subjects()), a share `places` of the well-known
    places standing alone are tagged (known_places()) and a share `salutes` of the pieces gets a
    letter's salutation with a title and a surname (salutation()), and a share `real_people` of the
    real names that real text surely gives are tagged (real_names()); with `titles` the names of laws
    and the quoted titles of ordinary words are tagged outside (eponyms_and_titles()). The names put after a dash, in
    chat lines, at sentence starts and after a salutation's title, and the real names tagged, weigh
    `focus` times as much as other words in the loss, and the capitalised real words tagged outside (German nouns,
    sentence starts, headings) `hard` times, with `hard_lower` only those that a spelling list holds in lower case
    (so no German noun and no capitalised proper noun weighs more); a share `headings` of the pieces gets one to
    three headings of ordinary words in title case (heading()), weighing `hard` too; pieces are (lang, words,
    tags, weights), weights None when every word weighs the same."""
    fillers = {l: textgen.Filler(l, SEED + 100 + i, foreign, lower) for i, l in enumerate(langs)}
    if headings:
        heading_words(chunks)
    out = []
    for lang, kind, ws, tags in chunks:
        ws, tags = list(ws), list(tags)
        filler = fillers[lang if lang in fillers else rng.choice(langs)]
        if titles:
            tags = eponyms_and_titles(ws, tags, lexicon, lang)
        if places:
            tags = known_places(ws, tags, rng, places)
        put = []
        if signatures or names:
            ws, tags, put = placed(ws, tags, filler, rng, signatures, names)
        if real_people and kind == "prose":
            tags, found = real_names(ws, tags, lexicon, rng, real_people)
            put += found
        marks = [False] * len(ws)
        for k in put:
            marks[k] = True
        if starts and kind == "prose":
            ws, tags, marks = subjects(ws, tags, marks, filler, rng, lang, starts)
        if clause_share:
            ws, tags, marks = clauses(ws, tags, marks, rng, lang, clause_share)
        # Capitalised words that surely name nobody are what a model trained on generated text reads as
        # names most often ("in Stücke", "Hallo", a heading's first word).
        weights = [focus if m else hard if t == realtags.OUTSIDE and w[:1].isupper() and (
                   not hard_lower or lexicon.is_any_common(w)) else 1.0 for w, t, m in zip(ws, tags, marks)]
        if names and kind == "prose" and rng.random() < names / 4:
            ends = sentence_ends(ws, tags)
            at = rng.choice(ends)
            cw, ct = chat_line(filler, rng)
            ws[at:at] = cw
            tags[at:at] = ct
            weights[at:at] = [focus if t else 1.0 for t in ct]
        if salutes and rng.random() < salutes:
            ends = sentence_ends(ws, tags)
            at = rng.choice(ends)
            sw, st = salutation(filler, rng, lang)
            ws[at:at] = sw
            tags[at:at] = st
            weights[at:at] = [focus if t else 1.0 for t in st]
        if headings and rng.random() < headings:
            for _ in range(rng.randint(1, 3)):
                hw, ht = heading(rng, lang)
                at = rng.choice(sentence_ends(ws, tags))
                ws[at:at] = hw
                tags[at:at] = ht
                weights[at:at] = [hard if w[:1].isupper() else 1.0 for w in hw]
        if rng.random() < mix:
            for _ in range(rng.randint(1, 2)):
                lang_ = lang if lang in fillers else rng.choice(langs)
                text, spans = textgen.document(TEMPLATES[lang_], fillers[lang_], rng, 1)
                sw, st = textgen.tag_words(text, spans)
                ends = sentence_ends(ws, tags)
                at = rng.choice(ends)
                ws[at:at] = [w for w, _, _ in sw]
                tags[at:at] = st
                weights[at:at] = [1.0] * len(sw)
        out.append((lang, ws[:250], tags[:250], weights[:250] if focus != 1.0 or hard != 1.0 else None))
    return out


def taught_examples(path, rng, cases):
    """Pieces of real text labelled by a teacher model (teach.py), as (lang, words, tags, None); a share
    `cases` of the pieces that name a person come once more with those people's words written in small
    letters (two in three) or in capitals, as e-mails, salutations and copy lists write them."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            piece = json.loads(line)
            ws, tags = piece["words"], piece["tags"]
            out.append((piece["lang"], ws, tags, None))
            person = [i for i, t in enumerate(tags) if 1 <= t <= 4]
            if person and rng.random() < cases:
                lower = rng.random() < 2 / 3
                changed = list(ws)
                for i in person:
                    changed[i] = ws[i].lower() if lower else ws[i].upper()
                out.append((piece["lang"], changed, tags, None))
    return out


def encode_example(encoder, words, tags, weights=None):
    """(ids, first piece of each word, tags) of a word sequence; with per-word loss weights, those
    too as a fourth item."""
    ids, firsts = [2], []
    for w in words:
        t = encoder.encode(w)
        if len(ids) + len(t) > SEQ - 1:
            break
        firsts.append(len(ids))
        ids.extend(t)
    ids.append(1)
    if weights is None:
        return ids, firsts, tags[:len(firsts)]
    return ids, firsts, tags[:len(firsts)], weights[:len(firsts)]


def batches(data, size, rng):
    order = list(range(len(data)))
    while True:
        rng.shuffle(order)
        for i in range(0, len(order) - size + 1, size):
            yield [data[j] for j in order[i:i + size]]


def mixed(synthetic, real, size, share, rng):
    """Batches of `size` with round(size * share) pieces of real text."""
    n_real = round(size * share) if real else 0
    a = batches(synthetic, size - n_real, rng)
    b = batches(real, n_real, rng) if n_real else None
    while True:
        yield next(a) + (next(b) if b else [])


def collate(batch):
    """ids, mask, target and loss weight per piece; items are encode_example()'s."""
    length = max(len(e[0]) for e in batch)
    ids = torch.zeros(len(batch), length, dtype=torch.long)
    mask = torch.zeros(len(batch), length, dtype=torch.long)
    target = torch.full((len(batch), length), -100, dtype=torch.long)
    weight = torch.ones(len(batch), length)
    for b, e in enumerate(batch):
        i, firsts, tags = e[:3]
        ids[b, :len(i)] = torch.tensor(i)
        mask[b, :len(i)] = 1
        for f, t in zip(firsts, tags):
            target[b, f] = t
        if len(e) > 3:
            for f, w in zip(firsts, e[3]):
                weight[b, f] = w
    return ids, mask, target, weight


def mined(weight, target, teacher_probs, mine):
    """Loss weights with the starting model's own false alarms weighing `mine` times: words tagged
    outside any entity that it reads as part of one (entity share above 0.2). What it already reads
    right keeps its weight, so training further changes little besides its mistakes."""
    was = 1 - teacher_probs[..., 0]
    return weight * torch.where((target == 0) & (was > 0.2), torch.tensor(float(mine)), torch.tensor(1.0))


def distilled(target, firsts, teacher_probs, threshold, names_only=False):
    """Targets with every untagged word (-100) of a piece given the starting model's own reading, decoded as
    the detector decodes at `threshold` (a span under it reads as outside): what the tagger cannot rule
    out keeps the reading it has, right or wrong, while the words tagged outside and the generated names
    keep theirs; with `names_only` only the words it reads as part of an entity, the rest staying untagged.
    `firsts` holds each piece's first piece of every word."""
    out = target.clone()
    for b, fs in enumerate(firsts):
        if not fs:
            continue
        best, conf = scored(teacher_probs[b, fs])
        read = [0] * len(best)
        for f, l, _ in spans_of(best):
            if min(conf[f:l + 1]) >= threshold:
                read[f:l + 1] = best[f:l + 1]
        for f, r in zip(fs, read):
            if out[b, f] == -100 and (r or not names_only):
                out[b, f] = r
    return out


def scored(p):
    """(best tag, score) per word of [words, classes] probabilities: the detector scores a word by its tag's
    probability or, if higher, its label's share."""
    best = p.argmax(-1)
    shares = torch.nn.functional.pad(p[:, 1:].reshape(len(p), -1, 4).sum(-1), (1, 0))
    label = torch.where(best > 0, (best - 1) // 4 + 1, 0)
    conf = torch.maximum(p.max(-1).values, shares.gather(1, label[:, None])[:, 0])
    return best.tolist(), conf.tolist()


def raised(target, firsts, teacher_probs, threshold, to):
    """The starting model's probabilities as soft targets, with its narrow findings made surer: in every
    finding it makes on untagged words (decoded at `threshold` as the detector decodes) whose weakest word
    scores below `to`, each untagged word below `to` gets its label's share raised to `to`, the other classes
    scaled down alike, so that training further does not tip the findings just above the threshold under it.
    Words the tagger tagged (surely outside, or generated names) are left alone. Returns the targets and a
    mask of the words raised."""
    out = teacher_probs.clone()
    mask = torch.zeros(target.shape, dtype=torch.bool)
    for b, fs in enumerate(firsts):
        if not fs:
            continue
        p = teacher_probs[b, fs]
        best, conf = scored(p)
        for f, l, lab in spans_of(best):
            weakest = min(conf[f:l + 1])
            if weakest < threshold or weakest >= to or any(target[b, fs[w]] != -100 for w in range(f, l + 1)):
                continue
            tags = slice(1 + 4 * lab, 5 + 4 * lab)
            for w in range(f, l + 1):
                share = float(p[w, tags].sum())
                if share >= to:
                    continue
                q = p[w] * (1 - to) / max(1 - share, 1e-9)
                q[tags] = p[w, tags] * to / max(share, 1e-9)
                out[b, fs[w]] = q
                mask[b, fs[w]] = True
    return out, mask


def spans_of(tags):
    """(first, last, label) of a tag sequence, decoded as the detector decodes."""
    out, open_ = [], None
    for w, t in enumerate(tags + [0]):
        if t == 0 or w == len(tags):
            if open_:
                out.append((open_[0], w - 1, open_[1]))
            open_ = None
            continue
        label, pos = (t - 1) // 4, (t - 1) % 4
        if pos in (0, 3) or not open_ or open_[1] != label:
            if open_:
                out.append((open_[0], w - 1, open_[1]))
            open_ = (w, label)
        if pos in (2, 3):
            out.append((open_[0], w, open_[1]))
            open_ = None
    return out


def evaluate(model, data, threshold):
    """Exact-span precision and recall per language and label at a threshold."""
    stats = collections.defaultdict(lambda: [0, 0, 0])  # tp, fp, fn
    model.eval()
    with torch.no_grad():
        for i in range(0, len(data), 32):
            chunk = data[i:i + 32]
            ids, mask, target, _ = collate([(e[1], e[2], e[3]) for e in chunk])
            probs = torch.softmax(model.features(ids, mask), -1)
            for b, (lang, _, firsts, tags) in enumerate(chunk):
                p = probs[b, firsts]
                best, conf = p.argmax(-1).tolist(), p.max(-1).values.tolist()
                pred = set()
                for f, l, lab in spans_of(best):
                    if min(conf[f:l + 1]) >= threshold:
                        pred.add((f, l, lab))
                gold = set(spans_of(tags))
                for s in pred:
                    stats[(lang, s[2])][0 if s in gold else 1] += 1
                for s in gold - pred:
                    stats[(lang, s[2])][2] += 1
    return stats


def f1(stats, label=None):
    tp = sum(v[0] for k, v in stats.items() if label is None or k[1] == label)
    fp = sum(v[1] for k, v in stats.items() if label is None or k[1] == label)
    fn = sum(v[2] for k, v in stats.items() if label is None or k[1] == label)
    p = tp / (tp + fp) if tp + fp else 0.0
    r = tp / (tp + fn) if tp + fn else 0.0
    return p, r, (2 * p * r / (p + r) if p + r else 0.0)


# Options that only say where to write, how fast to run or how often to report: the rest is recorded.
UNRECORDED = ("folder", "threads", "report", "every", "checkpoints", "options_from")


def recorded_options(args):
    """The options a model was trained with, for training.json: with --options-from, training further can
    start from the very same ones."""
    return {k: v for k, v in sorted(vars(args).items()) if k not in UNRECORDED}


def parse_options(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--steps", type=int, default=2500)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--train", type=int, default=16000)
    ap.add_argument("--vocab", type=int, default=8000)
    ap.add_argument("--init", help="a model folder to start from: its tokenizer is kept and its weights "
                                   "are trained further (much cheaper than training anew)")
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--real", help="output folder of realtext.py: its training part gives sentences "
                                   "and manual lines that name nobody, and partly tagged real text")
    ap.add_argument("--real-share", type=float, default=0.35, help="share of each batch taken from real text")
    ap.add_argument("--mix", type=float, default=0.5, help="share of real pieces given generated sentences")
    ap.add_argument("--signatures", type=float, default=0.5,
                    help="share of signatures after a dash in real text given a generated, tagged name")
    ap.add_argument("--names", type=float, default=0.0,
                    help="share of chat speakers and of capitalised words after \"by\", \"von\", \"in\" and the "
                         "like in real text given a generated, tagged name or place")
    ap.add_argument("--starts", type=float, default=0.0,
                    help="share of the subject pronouns starting a real prose sentence given a generated, tagged name")
    ap.add_argument("--focus", type=float, default=1.0,
                    help="loss weight of the generated names put after a dash, in chat lines and at sentence starts")
    ap.add_argument("--places", type=float, default=0.0,
                    help="share of the well-known places standing alone in real text tagged as places")
    ap.add_argument("--salutes", type=float, default=0.0,
                    help="share of real pieces given a letter's salutation with a title and a surname")
    ap.add_argument("--real-people", type=float, default=0.0,
                    help="share of the real names that real text surely gives (single names signing a quotation "
                         "after a dash, given name and surname in running text) tagged as people")
    ap.add_argument("--titles", action="store_true",
                    help="tag outside the names of laws and rules (\"Cole's Law\") and quoted titles of ordinary words "
                         "in real text")
    ap.add_argument("--hard", type=float, default=1.0,
                    help="loss weight of the capitalised words of real text tagged outside any entity")
    ap.add_argument("--mine", type=float, default=1.0,
                    help="with --init, loss weight of the words tagged outside any entity that the starting model "
                         "reads as part of one (its false alarms)")
    ap.add_argument("--keep", type=float, default=0.0,
                    help="with --init, weight of a loss that keeps the starting model's output on the words of real "
                         "text that are not tagged (neither surely no name nor a generated name)")
    ap.add_argument("--distil", type=float, default=0.0,
                    help="with --init, loss weight of the untagged words of real text given the starting model's own "
                         "reading (decoded at the operating point) as their target")
    ap.add_argument("--distil-mode", choices=("hard", "soft", "names"), default="hard",
                    help="with --distil: the reading decoded (hard), the starting model's probabilities (soft), or "
                         "only the words it reads as part of an entity (names)")
    ap.add_argument("--margin", type=float, default=0.0,
                    help="with --distil-mode soft, loss weight of the untagged words in the starting model's findings "
                         "whose weakest word scores below --margin-to, given its reading with their label's share "
                         "raised to --margin-to")
    ap.add_argument("--margin-to", type=float, default=0.75,
                    help="with --margin, the share the narrow findings' words are raised to")
    ap.add_argument("--headings", type=float, default=0.0,
                    help="share of real pieces given headings of ordinary words in title case, outside any entity")
    ap.add_argument("--clauses", type=float, default=0.0,
                    help="share of real pieces given a lone given name inside a sentence (after a semicolon, a comma "
                         "or a conjunction), and of the subject pronouns there in prose given a given name")
    ap.add_argument("--hard-lower", action="store_true",
                    help="--hard weighs only the words that a spelling list holds in lower case (no German noun, no "
                         "capitalised proper noun)")
    ap.add_argument("--keep-names", type=float, default=0.0,
                    help="with --init, weight of a loss against any fall of the starting model's entity share on the "
                         "untagged words of real text where it was above 0.2 (names may rise, not sink)")
    ap.add_argument("--teacher", help="pieces of real text labelled by a teacher model (teach.py's output), "
                    "added to the real text of each batch")
    ap.add_argument("--teacher-cases", type=float, default=0.3,
                    help="share of the teacher's pieces naming a person given once more with the names in "
                         "small letters or capitals")
    ap.add_argument("--teacher-repeat", type=int, default=1,
                    help="times each of the teacher's pieces stands among the real pieces")
    ap.add_argument("--cases", type=int, default=0,
                    help="invented pieces (cases.py) added to the real text: references to forms and sections, "
                         "terms in title case, formula names, reference lists with their authors, citations of "
                         "statutes, Latin filler, letters' address blocks and mail headers naming several people")
    ap.add_argument("--cases-weight", type=float, default=2.0,
                    help="loss weight of the words each invented piece is about")
    ap.add_argument("--foreign", type=float, default=0.3, help="share of names of any Faker locale")
    ap.add_argument("--lower", type=float, default=0.02, help="share of names written in lower case")
    ap.add_argument("--upper", type=float, default=0.0, help="share of names written in capitals")
    ap.add_argument("--report", type=int, default=200, help="steps between loss lines")
    ap.add_argument("--every", type=int, default=1000, help="steps between measures on held-out text")
    ap.add_argument("--checkpoints", help="folder (outside the source tree) for the weights at every measure")
    ap.add_argument("--id", default="calverin-student-5")
    ap.add_argument("--operating-point", type=float, help="fixed operating point instead of the calibrated one")
    ap.add_argument("--options-from", help="a model folder whose training.json records its options: they become "
                                           "the defaults, the options given here override them")
    first = ap.parse_args(argv)
    if first.options_from:
        with open(os.path.join(first.options_from, "training.json")) as f:
            recorded = json.load(f).get("options")
        if recorded is None:
            sys.exit(f"{first.options_from}/training.json records no options")
        known = {a.dest for a in ap._actions}
        unknown = sorted(set(recorded) - known)
        if unknown:
            sys.exit(f"{first.options_from}/training.json records options this script lacks: {unknown}")
        ap.set_defaults(**recorded)
        return ap.parse_args(argv)
    return first


def check_options(args):
    """Stops on options that only work together with others."""
    if (args.keep or args.keep_names or args.mine != 1.0 or args.distil) and not args.init:
        sys.exit("--keep, --keep-names, --mine and --distil need --init")
    if args.margin and not (args.distil and args.distil_mode == "soft"):
        sys.exit("--margin needs --distil with --distil-mode soft")


def main():
    args = parse_options()
    check_options(args)
    torch.manual_seed(SEED)
    torch.set_num_threads(args.threads)
    rng = random.Random(SEED)
    langs = list(TEMPLATES)
    os.makedirs(args.folder, exist_ok=True)

    t0 = time.time()
    # The held-out set is drawn first, from its own seeds and before any real text is loaded, so
    # that it is the same set whatever the options and its figures compare across runs.
    held_out = examples(random.Random(SEED + 1), 1200, langs)
    real = textgen.load_real(args.real) if args.real else {}
    print(f"real text without names: {real}", flush=True)
    train_set = examples(rng, args.train, langs, args.foreign, args.lower, args.upper)
    lexicon = realtags.Lexicon() if args.real else None
    chunks = realtags.load(args.real, lexicon, "train")[0] if args.real else []
    real_set = real_examples(chunks, rng, langs, args.mix, args.foreign, args.lower, args.signatures,
                             args.names, args.starts, args.focus, args.places, args.salutes, args.real_people,
                             lexicon, args.titles, args.hard, args.hard_lower, args.headings,
                             args.clauses)
    print(f"partly tagged real pieces: {len(real_set)}", flush=True)
    if args.teacher:
        taught = taught_examples(args.teacher, rng, args.teacher_cases)
        real_set += taught * args.teacher_repeat
        print(f"pieces labelled by the teacher: {len(taught)}", flush=True)
    if args.cases:
        invented = cases.invented(random.Random(SEED + 2), args.cases, args.cases_weight, heldout_names())
        real_set += invented
        print(f"invented pieces: {len(invented)}", flush=True)
    if args.init:
        with open(os.path.join(args.init, "tokenizer.json"), encoding="utf-8") as f:
            section = json.load(f)["model"]
        vocab, merges = section["vocab"], [tuple(m) for m in section["merges"]]
    else:
        counts = collections.Counter(w for _, ws, _ in train_set for w in ws)
        counts.update(w for _, ws, _ in real_set for w in ws)
        vocab, merges = bpe.train(counts, args.vocab)
    bpe.save(args.folder, vocab, merges)
    encoder = bpe.Encoder(vocab, merges)
    print(f"data and tokenizer: {time.time() - t0:.0f}s, vocab {len(vocab)}, merges {len(merges)}", flush=True)

    train_data = [encode_example(encoder, w, t) for _, w, t in train_set]
    real_data = [encode_example(encoder, w, t, f) for _, w, t, f in real_set]
    held = [(lang,) + encode_example(encoder, w, t) for lang, w, t in held_out]
    model = Student(len(vocab))
    if args.init:
        scripted = torch.jit.load(os.path.join(args.init, "model.pt"))
        state = {k[len("student."):]: v for k, v in scripted.state_dict().items() if k.startswith("student.")}
        model.load_state_dict(state)
        print(f"started from {args.init}", flush=True)
    teacher = None
    if args.keep or args.keep_names or args.mine != 1.0 or args.distil:
        with open(os.path.join(args.init, "manifest.json")) as f:
            teacher_point = json.load(f)["operatingPoint"]
        teacher = Student(len(vocab))
        teacher.load_state_dict(state)
        teacher.eval()
    optimiser = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=0.01)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=args.lr, total_steps=args.steps, pct_start=0.1)
    loss_fn = torch.nn.CrossEntropyLoss(ignore_index=-100, reduction="none")
    stream = mixed(train_data, real_data, 24, args.real_share, rng)
    if args.checkpoints:
        os.makedirs(args.checkpoints, exist_ok=True)
    for step in range(1, args.steps + 1):
        model.train()
        batch = next(stream)
        ids, mask, target, weight = collate(batch)
        if args.distil:
            # The starting model reads the clean text, as the app would.
            with torch.no_grad():
                read = torch.softmax(teacher.features(ids, mask), -1)
            untagged = target == -100
            if args.distil_mode == "soft":
                soft = torch.zeros_like(untagged)
                for b, e in enumerate(batch):
                    soft[b, e[1]] = True
                soft &= untagged
                pull = torch.full(untagged.shape, args.distil)
                if args.margin:
                    read, lifted = raised(target, [e[1] for e in batch], read, teacher_point, args.margin_to)
                    pull = torch.where(lifted & soft, torch.tensor(args.margin), pull)
            else:
                target = distilled(target, [e[1] for e in batch], read, teacher_point, args.distil_mode == "names")
                weight = torch.where(untagged & (target != -100), weight * args.distil, weight)
        # Word dropout to <unk> so unseen names still read as names from their context.
        noise = (torch.rand(ids.shape) < 0.05) & (mask == 1) & (ids > 3)
        ids = ids.masked_fill(noise, 3)
        logits = model.features(ids, mask)
        # A weighted mean over the tagged words: with every weight 1 it is the plain mean.
        per_word = loss_fn(logits.reshape(-1, CLASSES), target.reshape(-1))
        if teacher is not None and args.mine != 1.0:
            with torch.no_grad():
                weight = mined(weight, target, torch.softmax(teacher.features(ids, mask), -1), args.mine)
        weight = weight.reshape(-1) * (target.reshape(-1) != -100)
        if args.distil and args.distil_mode == "soft":
            # The starting model's probabilities as targets, in the same weighted mean as the tagged words.
            taken = -(read[soft] * torch.log_softmax(logits[soft], -1)).sum(-1)
            loss = ((per_word * weight).sum() + (pull[soft] * taken).sum()) / (
                weight.sum() + pull[soft].sum()).clamp(min=1e-9)
        else:
            loss = (per_word * weight).sum() / weight.sum().clamp(min=1e-9)
        if teacher is not None:
            # Untagged words of real text (names the tagger could not rule out among them) keep the
            # starting model's reading, so that learning what surely names nobody does not unlearn names.
            untagged = torch.zeros_like(mask, dtype=torch.bool)
            for b, e in enumerate(batch):
                untagged[b, e[1]] = True
            untagged &= target == -100
            if untagged.any():
                with torch.no_grad():
                    wanted = torch.softmax(teacher.features(ids, mask)[untagged], -1)
                if args.keep:
                    drift = torch.nn.functional.kl_div(torch.log_softmax(logits[untagged], -1), wanted,
                                                       reduction="batchmean")
                    loss = loss + args.keep * drift
                if args.keep_names:
                    # Only a fall of the entity share counts: the starting model's names may rise, not sink.
                    was = 1 - wanted[:, 0]
                    now = 1 - torch.softmax(logits[untagged], -1)[:, 0]
                    watched = was > 0.2
                    if watched.any():
                        loss = loss + args.keep_names * torch.relu(was - now)[watched].mean()
        optimiser.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        optimiser.step()
        schedule.step()
        if step % args.report == 0:
            print(f"step {step} loss {loss.item():.4f} {time.time() - t0:.0f}s", flush=True)
        if args.every and step % args.every == 0:
            if args.checkpoints:
                torch.save(model.state_dict(), os.path.join(args.checkpoints, f"step-{step}.pt"))
            model.eval()
            quick = evaluate(model, held[:600], 0.5)
            p, r, f = f1(quick)
            per = {lab: f1(quick, li)[:2] for li, lab in enumerate(textgen.LABELS[:4])}
            print(f"checkpoint {step}: generated held-out P {p:.3f} R {r:.3f} F {f:.3f} "
                  + " ".join(f"{k[:3]} {v[0]:.2f}/{v[1]:.2f}" for k, v in per.items()), flush=True)
            if args.real:
                reader = realeval.Reader(model.features, encoder, 0.5)
                print(realeval.summary(realeval.measure(reader, args.real, lexicon, every=6)), flush=True)

    # Operating point: the threshold with the best overall F1 on held-out text, unless one is given.
    best = (0.0, 0.5)
    for th in [0.3, 0.4, 0.5, 0.6, 0.7, 0.8] if args.operating_point is None else []:
        score = f1(evaluate(model, held, th))[2]
        if score > best[0]:
            best = (score, th)
    threshold = args.operating_point if args.operating_point is not None else best[1]
    stats = evaluate(model, held, threshold)
    per = {}
    for lang in langs:
        for li, label in enumerate(textgen.LABELS):
            v = stats.get((lang, li), [0, 0, 0])
            p = v[0] / (v[0] + v[1]) if v[0] + v[1] else 0.0
            r = v[0] / (v[0] + v[2]) if v[0] + v[2] else 0.0
            per.setdefault(lang, {})[label] = {"precision": round(p, 3), "recall": round(r, 3), "spans": v[0] + v[2]}
    print(json.dumps(per, indent=1), flush=True)

    model.eval()
    torch.save(model.state_dict(), os.path.join(args.folder, "..", "student-weights.pt.tmp"))
    exported = torch.jit.script(Exported(model))
    path = os.path.join(args.folder, "model.pt")
    exported.save(path)
    digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
    manifest = {
        "id": args.id, "sha256": digest, "calibrationVersion": f"heldout-{SEED}",
        "operatingPoint": threshold, "computeUnit": "cpuOnly", "kind": "student", "labels": textgen.LABELS,
        "active": ["person", "organization", "location", "address"],
        "languagesValidated": [], "languagesNotValidated": sorted(langs), "calibratedOn": ["synthetic-heldout"],
    }
    with open(os.path.join(args.folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    check_words = sorted({w for _, ws, _ in held_out[:50] for w in ws})[:300] + ["", "Zürich", "Ærø", "日本", "x" * 40]
    with open(os.path.join(args.folder, "tokenizer-check.json"), "w", encoding="utf-8") as f:
        json.dump([{"word": w, "ids": encoder.encode(w)} for w in check_words], f, ensure_ascii=False)
    with open(os.path.join(args.folder, "training.json"), "w") as f:
        json.dump({"seed": SEED, "steps": args.steps,
                   "startedFrom": (json.load(open(os.path.join(args.init, "manifest.json")))["id"] if args.init else None), "trainingDocuments": args.train, "vocabulary": len(vocab),
                   "sources": [{"name": "python3-fake-factory (Faker 0.9.3)", "licence": "Expat (MIT)",
                                "use": "names, companies, cities, addresses, jobs, dates per locale"},
                               {"name": "tools/textmodel/train_templates.py", "licence": "this project's",
                                "use": "sentence templates (letters, e-mails, forms, contracts, court, council)"},
                               {"name": "Debian word lists wamerican, wdutch, wngerman, wfrench, wspanish, witalian",
                                "licence": "SCOWL (permissive), BSD/CC-BY 3.0 (OpenTaal), GPL-2+ (German, French, "
                                           "Spanish, Italian lists)",
                                "use": "ordinary words as context and as sentences without entities; Spanish "
                                       "stems inflected by the generator"},
                               {"name": "tools/textmodel/textgen.py function words and sentence shapes",
                                "licence": "this project's",
                                "use": "articles, prepositions, pronouns and conjunctions per language, combined "
                                       "with the word lists into sentences of rough grammar around entities"},
                               {"name": "Debian packages fortunes, fortunes-es, fortunes-de, fortunes-it "
                                        "(training files of tools/textmodel/realtext.py)",
                                "licence": "as stated in each package's copyright file",
                                "use": "real sentences that name nobody (capitals only at the start), as text "
                                       "without entities; held-out files never used",
                                "sentences": real.get("prose", 0)},
                               {"name": "manual pages installed under /usr/share/man (English, German, French, "
                                        "Spanish, Dutch; training files of tools/textmodel/realtext.py)",
                                "licence": "as stated in each package's copyright file",
                                "use": "real manual lines without names, as text without entities; held-out "
                                       "pages never used",
                                "lines": real.get("manual", 0)},
                               {"name": "tools/textmodel/textgen.py form layouts",
                                "licence": "this project's",
                                "use": "label words of six languages before masked values, names, addresses, "
                                       "dates, amounts and page references; labels are never entities"}]
                   + ([{"name": "real English text labelled by a teacher model (tools/textmodel/teach.py: "
                                "fortunes and manual pages of realtext.py's training part, the Word, "
                                "OpenDocument and qpdf test files of the shared corpora)",
                        "teacher": "dslim/bert-base-NER (MIT), fetched by name from the model hub",
                        "licence": "as stated in each package's or corpus's licence file",
                        "use": "persons, organisations and places the teacher is sure of as entities, its other "
                               "words outside any entity; names also given in small letters and capitals",
                        "pieces": sum(1 for _ in open(args.teacher, encoding="utf-8"))}] if args.teacher else [])
                   + ([{"name": "tools/textmodel/cases.py", "licence": "this project's",
                        "use": "invented pieces of the kinds real documents hold (form and section references, "
                               "defined terms, formula names, reference lists, statute citations, Latin filler, "
                               "address blocks, apposition, mail headers) from the word lists and Faker's names",
                        "pieces": args.cases}] if args.cases else []),
                   "options": recorded_options(args),
                   "locales": textgen.LOCALES, "operatingPoint": threshold, "heldOut": per,
                   "note": "held-out text is synthetic, from the training templates with other fillers, "
                           "drawn before and apart from everything else, so it is the same in every run; "
                           "it measures fit, not real-world quality"}, f, indent=1)
    print(f"done in {time.time() - t0:.0f}s, threshold {threshold}, model {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
