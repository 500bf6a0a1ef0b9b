#!/usr/bin/python3
"""The real-text tools: which findings sample_real.py draws for judging, whether compare_real.py lets a
candidate model replace the base on each kind of text, and the card rows and limitation that card_real.py
makes from the judged figures, for the text model's and the pattern detectors' categories."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODEL = "student-test"


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(TOOLS, script), *args], capture_output=True, text=True)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class SampleReal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.heldout = os.path.join(d, "heldout")
        os.mkdir(self.heldout)
        # Two pages parted by a form feed.
        write(os.path.join(self.heldout, "manual-fr.txt"),
              "Traduction par Jean Dupont <jean@example.org>.\nVersion 1.2.3, 5 mai 2020.\n\f\n"
              "AUTEUR\nMarie Curie <marie@example.org>\n")
        self.listing = os.path.join(d, "listing.txt")
        findings = [("personal_name", "Jean Dupont", 1), ("email_address", "jean@example.org", 1),
                    ("date_timestamp", "1.2.3", 1), ("date_timestamp", "5 mai 2020", 1),
                    ("personal_name", "Marie Curie", 2), ("email_address", "marie@example.org", 2)]
        write(self.listing, "".join(f"manual-fr\t{c}\t{t}\t?\t{p}\n" for c, t, p in findings))
        self.gold = os.path.join(d, "gold.tsv")
        write(self.gold, "# judged before\nmanual-fr\temail_address\tjean@example.org\tyes\tsampled\told-model\n")

    def tearDown(self):
        self.dir.cleanup()

    def draw(self, *args):
        r = run("sample_real.py", self.listing, self.heldout, "--gold", self.gold, "--model", MODEL, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_draws_the_categories_asked_for_and_never_a_judged_finding(self):
        cases = [
            ([], {"Jean Dupont", "Marie Curie"}),
            (["--categories", "model"], {"Jean Dupont", "Marie Curie"}),
            (["--categories", "patterns"], {"1.2.3", "5 mai 2020", "marie@example.org"}),
            (["--categories", "all"], {"Jean Dupont", "Marie Curie", "1.2.3", "5 mai 2020", "marie@example.org"}),
            (["--categories", "date_timestamp"], {"1.2.3", "5 mai 2020"}),
            (["--categories", "email_address,personal_name"], {"Jean Dupont", "Marie Curie", "marie@example.org"}),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                lines = self.draw(*args).split("\n")
                drawn = [l.split("\t") for l in lines if "\tsampled\t" in l]
                self.assertEqual({f[2] for f in drawn}, expected)
                for f in drawn:
                    self.assertEqual(f[0], "manual-fr")
                    self.assertEqual(f[3:], ["?", "sampled", MODEL])

    def test_shows_each_drawn_finding_marked_in_its_context_with_its_page(self):
        out = self.draw("--categories", "patterns").split("\n")
        for i, line in enumerate(out):
            if "\tsampled\t" not in line:
                continue
            text = line.split("\t")[2]
            with self.subTest(text=text):
                context = out[i + 1]
                self.assertIn(f"[[{text}]]", context)
                self.assertIn(" p2: " if text == "marie@example.org" else " p1: ", context)

    def test_a_seed_draws_the_same_sample_and_per_caps_each_stratum(self):
        once = self.draw("--categories", "all", "--seed", "5", "--per", "1")
        self.assertEqual(once, self.draw("--categories", "all", "--seed", "5", "--per", "1"))
        drawn = [l.split("\t")[1] for l in once.split("\n") if "\tsampled\t" in l]
        self.assertEqual(sorted(drawn), ["date_timestamp", "email_address", "personal_name"])
        self.assertIn("## manual-fr date_timestamp: 1 of 2 distinct (2 findings)", once)


def figures(c):
    keys = ("findings", "right", "wrong", "unjudged", "sampledRight", "sampledWrong", "drawnRight", "drawnWrong")
    return dict(zip(keys, c))


class CompareReal(unittest.TestCase):
    def test_states_per_kind_of_text_whether_the_candidate_may_replace_the_base(self):
        # (kind, base's findings, candidate's findings, bar wanted); judged below: names right, junk wrong.
        cases = [
            ("prose-en", ["Gaspare", "Well", "Oh", "--"], ["Gaspare", "Camus", "Sófocles", "Well"], "holds"),
            ("prose-de", ["Sachsen", "Wie", "Hallo"], ["Karl Klammer", "Wie"], "holds"),
            ("prose-it", ["Sachsen", "Berlin", "Wie", "Hallo"], ["Camus", "Wie"], "fails (right lost)"),
            ("manual-en", ["IBAN", "Camus"], ["IBAN", "Camus", "Well"], "fails (wrong not fewer)"),
            ("manual-fr", ["Oh"], ["Alain Portal"], "open (unjudged)"),
        ]
        with tempfile.TemporaryDirectory() as d:
            listings = []
            for side in (1, 2):
                path = os.path.join(d, f"side{side}.txt")
                write(path, "".join(f"{kind}\tpersonal_name\t{text}\t?\t{page}\n"
                                    for kind, *found, _ in cases for page, text in enumerate(found[side - 1])))
                listings.append(path)
            gold = os.path.join(d, "gold.tsv")
            right = {"Gaspare": "yes", "Camus": "yes", "Sófocles": "yes", "Sachsen": "yes", "Karl Klammer": "yes",
                     "Berlin": "yes", "Well": "no", "Oh": "no", "--": "no", "Wie": "no", "Hallo": "no", "IBAN": "no"}
            write(gold, "".join(f"{kind}\tpersonal_name\t{text}\t{yes}\ttargeted\n"
                                for kind, _, _, _ in cases for text, yes in right.items()))
            r = run("compare_real.py", *listings, "--gold", gold)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = {line.split()[0]: line for line in r.stdout.splitlines()[1:len(cases) + 1]}
        for kind, _, _, bar in cases:
            self.assertTrue(rows[kind].endswith("  " + bar), rows[kind])
        self.assertIn("bar: not held in manual-en, manual-fr, prose-it\n", r.stdout)


class CardReal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.card = os.path.join(d, "ModelCard.json")
        self.card_text = json.dumps({
            "benchmarkDate": "2026-01-01", "engineVersion": f"engine 1, text model {MODEL}",
            "methodology": "Generated benchmark. Real text: an older run.",
            "stats": [
                {"category": "personal_name/fr", "recall": 0.9, "precision": 0.9, "sampleCount": 50,
                 "testedAt": "2026-01-01"},
                {"category": "personal_name/manual-fr", "recall": -1.0, "precision": 0.1, "sampleCount": 5,
                 "testedAt": "2026-01-01"},
            ],
            "knownLimitations": [
                "Dates, reference numbers, occupations and amounts are not reported by the text model and are "
                "not measured here.",
                "On real text some pattern detectors are wrong more often than right (an older run): x.",
            ]})
        write(self.card, self.card_text)
        self.real = os.path.join(d, "real.json")
        write(self.real, json.dumps({"model": {"id": MODEL, "sha256": "00"}, "measuredAt": "2026-02-02T00:00:00Z",
                                     "kinds": {"manual-fr": {"words": 10000, "pages": 3, "categories": {
            # Partly judged, with a sample drawn from this model's findings: stratified.
            "email_address": figures((40, 20, 10, 10, 20, 10, 20, 10)),
            # Every finding judged: exact, and mostly wrong.
            "date_timestamp": figures((20, 5, 15, 0, 5, 15, 5, 15)),
            # Never sampled.
            "generic_high_entropy_secret": figures((3, 0, 0, 3, 0, 0, 0, 0)),
            # Sampled only among an older model's findings.
            "personal_name": figures((10, 6, 2, 2, 6, 2, 0, 0)),
        }}}}))

    def tearDown(self):
        self.dir.cleanup()

    def test_states_the_precision_of_every_category_and_counts_its_false_alarms(self):
        r = run("card_real.py", self.card, self.real)
        self.assertEqual(r.returncode, 0, r.stderr)
        card = json.loads(read(self.card))
        rows = {s["category"]: s for s in card["stats"]}
        self.assertEqual(set(rows), {"personal_name/fr", "email_address/manual-fr", "date_timestamp/manual-fr",
                                     "generic_high_entropy_secret/manual-fr", "personal_name/manual-fr"})
        cases = [
            ("email_address/manual-fr", 1.0 - (10 + 10 * 10 / 30) / 40, 30),
            ("date_timestamp/manual-fr", 0.25, 20),
            ("generic_high_entropy_secret/manual-fr", -1.0, 0),
            ("personal_name/manual-fr", 0.75, 8),
            ("personal_name/fr", 0.9, 50),
        ]
        for category, precision, count in cases:
            with self.subTest(category=category):
                self.assertAlmostEqual(rows[category]["precision"], precision)
                self.assertEqual(rows[category]["sampleCount"], count)
        text = card["methodology"]
        self.assertTrue(text.startswith("Generated benchmark. Real text: held-out files"))
        self.assertIn("generic_high_entropy_secret/manual-fr, 3 findings", text)
        # Judged wrong: 10 + 15 + 2; estimated: 10 + 10/3 + 15 + 2 + 2/4 per 10,000 words.
        self.assertIn("manual-fr, 10000 words: lower bound 27.0, estimate 30.8, leaving out 3 unjudged findings",
                      text)
        self.assertIn("of categories never sampled: generic_high_entropy_secret 3", text)
        self.assertIn("personal_name (2) at an older model's sample's share", text)
        weak = [l for l in card["knownLimitations"] if l.startswith("On real text some pattern detectors")]
        self.assertEqual(len(weak), 1)
        self.assertIn("date_timestamp (manual-fr 0.25 of 20)", weak[0])
        self.assertNotIn("email_address", weak[0])
        self.assertNotIn("personal_name", weak[0])
        self.assertIn("on real text the pattern detectors' findings of dates, amounts and numbers are judged",
                      card["knownLimitations"][0])
        # Run again on its own output: the same card.
        before = read(self.card)
        self.assertEqual(run("card_real.py", self.card, self.real).returncode, 0)
        self.assertEqual(read(self.card), before)

    def test_refuses_the_figures_of_another_model_and_leaves_the_card(self):
        real = json.loads(read(self.real))
        real["model"]["id"] = "another-model"
        write(self.real, json.dumps(real))
        r = run("card_real.py", self.card, self.real)
        self.assertEqual(r.returncode, 2)
        self.assertIn("another-model", r.stderr)
        self.assertEqual(read(self.card), self.card_text)


if __name__ == "__main__":
    unittest.main()
