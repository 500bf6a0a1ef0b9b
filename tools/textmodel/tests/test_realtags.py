#!/usr/bin/python3
"""Which words of real training text the tagger tags as surely naming nobody: more German nouns in
their inflected forms, and never a real name (a name tagged outside teaches the model to miss it)."""
import os
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

try:
    import realtags
    LEXICON = realtags.Lexicon()
except (ImportError, OSError):  # faker or the spelling lists are not installed here
    LEXICON = None


def outside(text, lang="de", kind="prose"):
    """The words of `text` tagged outside any entity."""
    words, tags = realtags.tag_text(text, lang, kind, LEXICON)
    return {w for w, t in zip(words, tags) if t == realtags.OUTSIDE}


@unittest.skipIf(LEXICON is None, "faker or the spelling lists not installed")
class Names(unittest.TestCase):
    def test_names_stay_untagged_and_the_ordinary_words_beside_them_tagged(self):
        cases = [
            # "der" is a pronoun here: what follows the preposition may be a place.
            ("Mike Z., der in Chemnitz mit 5.000 Mark die Sparkasse verläßt.", "de", {"Chemnitz"}, {"verläßt"}),
            ("Er hat die große Frau gesehen.", "de", set(), {"große", "Frau"}),
            # A given name that is also a religion's or a people's word, before a surname.
            ("Ein Computer braucht Pflege. -- Christian Kurz", "de", {"Christian", "Kurz"}, {"Pflege"}),
            ("Le film est bon. -- Christian Wenke", "fr", {"Christian", "Wenke"}, {"film"}),
            ("He swears in French all day.", "en", set(), {"French"}),
            # An initial signing a quotation, and the surname after it.
            ("Die Zeit vergeht. -- A. Feile", "de", {"A", "Feile"}, {"Zeit"}),
            ("Er liest. Frl. E. Manze lacht.", "de", {"E", "Manze"}, {"liest"}),
        ]
        for text, lang, names, ordinary in cases:
            with self.subTest(text=text):
                tagged = outside(text, lang)
                self.assertFalse(tagged & names)
                self.assertLessEqual(ordinary, tagged)


@unittest.skipIf(LEXICON is None, "faker or the spelling lists not installed")
class GermanNouns(unittest.TestCase):
    def test_inflected_forms_the_spelling_list_lacks_are_nouns_but_places_stay_untagged(self):
        # Old dative plurals name places ("Waltershausen"); a name list's word is never a stem.
        cases = [
            ("Er spricht von Torheiten der Jugend.", {"Torheiten"}, set()),
            ("Wir hatten drei Mißerfolge.", {"Mißerfolge"}, set()),
            ("Sie lasen aus alten Polizeiberichten vor.", {"Polizeiberichten"}, set()),
            ("Er wohnt in Waltershausen bei Gotha.", set(), {"Waltershausen"}),
            ("Er fuhr nach Bergen.", set(), {"Bergen"}),
            ("Sie traf Herrn Wolfen.", set(), {"Wolfen"}),
        ]
        for text, nouns, places in cases:
            with self.subTest(text=text):
                tagged = outside(text)
                self.assertLessEqual(nouns, tagged)
                self.assertFalse(tagged & places)


@unittest.skipIf(LEXICON is None, "faker or the spelling lists not installed")
class FrequentManualWords(unittest.TestCase):
    def test_a_translators_name_is_no_program_name(self):
        with tempfile.TemporaryDirectory() as d:
            page = "NAME\n       tool - does {n}\n\nBESCHREIBUNG\n       Linux tool {n} liest Dateien.\n\n" \
                   "ÜBERSETZUNG\n       Die Übersetzung stammt von Quirin Zwackelmann.\n"
            with open(os.path.join(d, "manual-de.txt"), "w", encoding="utf-8") as f:
                f.write("\f\n".join(page.format(n=i) for i in range(10)))
            frequent = realtags.frequent_words(d)
        self.assertIn("Linux", frequent)
        self.assertNotIn("Zwackelmann", frequent)
        self.assertNotIn("Quirin", frequent)


if __name__ == "__main__":
    unittest.main()
