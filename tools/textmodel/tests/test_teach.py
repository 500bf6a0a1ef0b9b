#!/usr/bin/python3
"""What the teacher's labels may teach, and the headings training adds as text naming nobody: a document's
terms the teacher reads as organisations stay untagged, real names stay tagged, listed names the teacher
missed stay untagged, and no heading word is a
name that a name list holds."""
import os
import random
import sys
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

try:
    import teach
    import textgen
    import train
    HAVE = os.path.exists("/usr/share/dict/american-english")
except ImportError:  # torch or faker are not installed here
    HAVE = False

PER_S, ORG_S, ORG_B, ORG_E = 4, 8, 5, 7  # 1 + 4 * label + (begin, inside, end, single)


@unittest.skipIf(not HAVE, "torch, faker or the spelling lists not installed")
class TeacherLabels(unittest.TestCase):
    def test_ordinary_words_and_repeated_entities_stay_untagged(self):
        cases = [
            # (words, tags from the teacher, tags that may teach)
            (["Click", "the", "Button", "."], [0, 0, ORG_S, 0], [0, 0, teach.IGNORE, 0]),
            (["Ask", "Smedegaard", "."], [0, PER_S, 0], [0, PER_S, 0]),
            (["Free", "Software", "Foundation"], [ORG_B, ORG_B + 1, ORG_E], [ORG_B, ORG_B + 1, ORG_E]),
            (["Potato"] * 8, [ORG_S] * 8, [teach.IGNORE] * 8),
            (["Zork", ","] * 7, [ORG_S, 0] * 7, [teach.IGNORE, 0] * 7),
            (["Zork", ","] * 3, [ORG_S, 0] * 3, [ORG_S, 0] * 3),
        ]
        for words, tags, want in cases:
            self.assertEqual(teach.untag_terms(words, tags), want, words)

    def test_listed_names_the_teacher_missed_stay_untagged(self):
        words = ["Page", "2", ":", "Dave", "Jenkins", "may", "Add", "a", "line", "."]
        tags = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
        want = [0, 0, 0, teach.IGNORE, teach.IGNORE, 0, 0, 0, 0, 0]
        self.assertEqual(teach.open_names(words, tags), want)
        self.assertEqual(teach.open_names(["Dave", "Jenkins"], [1, 3]), [1, 3])


@unittest.skipIf(not HAVE, "torch, faker or the spelling lists not installed")
class Headings(unittest.TestCase):
    def test_headings_are_outside_and_hold_no_listed_name(self):
        chunks = [("en", "manual", ["the", "monthly", "payment", "schedule", "green", "rose", "martin"] * 3, None)]
        train.heading_words(chunks)
        given, family = textgen.world_names()
        names = set(given) | set(family)
        rng = random.Random(3)
        seen = set()
        for _ in range(200):
            words, tags = train.heading(rng, "en")
            self.assertEqual(tags, [0] * len(words))
            capitalised = [w for w in words if w[:1].isupper() and w != "See"]
            self.assertTrue(capitalised, words)
            self.assertFalse(set(capitalised) & names, words)
            seen.update(capitalised)
        self.assertTrue({"Monthly", "Payment", "Schedule"} <= seen, seen)


if __name__ == "__main__":
    unittest.main()
