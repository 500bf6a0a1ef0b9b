#!/usr/bin/python3
"""The invented teaching pieces: references, terms and formula names are outside every entity, the authors
of reference lists and the people of letters and mail headers are persons, and no tagged word is a name of
the held-out letters that measure the model."""
import os
import random
import sys
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

try:
    import cases
    import train
    HAVE = os.path.exists("/usr/share/dict/american-english")
except ImportError:  # torch or faker are not installed here
    HAVE = False

PERSON = range(1, 5)  # 1 + 4 * label + (begin, inside, end, single)


@unittest.skipIf(not HAVE, "torch, faker or the spelling lists not installed")
class InventedCases(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.avoid = train.heldout_names()
        cls.pieces = cases.invented(random.Random(5), 600, 3.0, cls.avoid)

    def test_pieces_are_whole_and_weigh_what_they_teach(self):
        for lang, words, tags, weights in self.pieces:
            self.assertIn(lang, ("en", "de", "fr", "nl"))
            self.assertTrue(words)
            self.assertEqual(len(words), len(tags))
            self.assertEqual(len(words), len(weights))
            self.assertTrue(all(t == cases.IGNORE or 0 <= t <= 32 for t in tags), words)
            self.assertTrue(all(w in (1.0, 3.0) for w in weights))

    def test_no_tagged_word_is_a_held_out_name(self):
        for _, words, tags, _ in self.pieces:
            held = [w for w, t in zip(words, tags) if t != 0 and w.lower() in self.avoid]
            self.assertEqual(held, [], " ".join(words))

    def test_references_terms_and_formulas_name_nobody(self):
        rng = random.Random(2)
        for kind in (cases.references, cases.terms, cases.formulas, cases.latin):
            for _ in range(40):
                p = kind(rng, 2.0)
                self.assertEqual(set(p.tags), {0}, " ".join(p.words))
                self.assertIn(2.0, p.weights)

    def test_authors_letters_and_mail_headers_name_people(self):
        rng = random.Random(4)
        for kind, cue in ((cases.cited, None), (cases.letter, None), (cases.mail, ";")):
            for _ in range(40):
                p = kind(rng, 2.0)
                self.assertTrue(any(t in PERSON for t in p.tags), " ".join(p.words))
                # Punctuation between people and the words that only cite stay outside.
                for w, t in zip(p.words, p.tags):
                    if w in ("Vol", "pp", "vol", "Journal", "Lemma", ";", "“", "”"):
                        self.assertEqual(t, 0, (w, " ".join(p.words)))
                if cue:
                    self.assertGreaterEqual(p.words.count(cue), 1)

    def test_a_call_name_in_brackets_stays_inside_the_name(self):
        rng = random.Random(9)
        seen = 0
        for _ in range(200):
            p = cases.letter(rng, 2.0)
            if "(" in p.words:
                i = p.words.index("(")
                self.assertEqual([t in PERSON for t in p.tags[i - 1:i + 4]], [True] * 5, " ".join(p.words))
                seen += 1
        self.assertGreater(seen, 50)

    def test_surnames_of_origin_are_single_capitalised_words(self):
        rng = random.Random(6)
        for _ in range(300):
            name = cases.origin_surname(rng)
            self.assertTrue(name.isalpha() and name[:1].isupper(), name)
            self.assertNotIn(name.lower(), self.avoid)


if __name__ == "__main__":
    unittest.main()
