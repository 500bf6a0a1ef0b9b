#!/usr/bin/python3
"""The loss weights of training further on real text: capitalised words that surely name nobody
(--hard) and the starting model's own false alarms (--mine) weigh more; nothing else does. The
untagged words can keep the starting model's own reading (--distil), its narrow findings made
surer (--margin), and a model's training.json records the options it was trained with, so that
training further can start from the same ones."""
import json
import os
import random
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

try:
    import torch
    import train
except ImportError:  # the model tools' packages are not installed here
    train = None

O, U = 0, -100  # outside any entity, untagged


@unittest.skipIf(train is None, "torch or faker not installed")
class HardWords(unittest.TestCase):
    def weights(self, words, tags, hard):
        chunk = ("de", "prose", words, tags)
        out = train.real_examples([chunk], random.Random(1), ["de"], mix=0.0, foreign=0.0, lower=0.0,
                                  signatures=0.0, hard=hard)
        return out[0][3]

    def test_capitalised_words_surely_outside_weigh_more_and_nothing_else(self):
        # "Er zerbrach in Stücke, sagte Brenner ." with "Brenner" left untagged (it may name someone).
        words = ["Er", "zerbrach", "in", "Stücke", ",", "sagte", "Brenner", "."]
        tags = [O, O, O, O, O, O, U, O]
        self.assertEqual(self.weights(words, tags, 3.0), [3.0, 1.0, 1.0, 3.0, 1.0, 1.0, 1.0, 1.0])

    def test_with_hard_lower_only_words_a_spelling_list_holds_in_lower_case_weigh_more(self):
        class Lists:
            def is_any_common(self, word):
                return word.lower() in {"er", "in", "wie"}

        # "Wie" starts the sentence (listed in lower case), "Stücke" is a German noun, "Berlin" is tagged
        # outside here only to show that no capitalised proper noun would be pushed down.
        words = ["Wie", "er", "in", "Stücke", "zerbrach", "Berlin", "."]
        tags = [O, O, O, O, O, O, O]
        chunk = ("de", "prose", words, tags)
        got = train.real_examples([chunk], random.Random(1), ["de"], mix=0.0, foreign=0.0, lower=0.0,
                                  signatures=0.0, lexicon=Lists(), hard=3.0, hard_lower=True)[0][3]
        self.assertEqual(got, [3.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0])

    def test_without_the_option_every_word_weighs_the_same(self):
        self.assertIsNone(self.weights(["Er", "ging", "nach", "Hause", "."], [O, O, O, O, O], 1.0))


@unittest.skipIf(train is None, "torch or faker not installed")
class MinedWords(unittest.TestCase):
    def test_only_words_outside_that_the_starting_model_reads_as_entities_weigh_more(self):
        # Per word: the starting model's share of "outside" (class 0); the rest goes to a name class.
        cases = [  # (target, share of outside, weight wanted)
            (O, 0.3, 5.0),   # a false alarm of the starting model
            (O, 0.79, 5.0),  # entity share just above 0.2
            (O, 0.9, 1.0),   # already read right
            (1, 0.1, 1.0),   # a name, read as one: a name keeps its weight
            (1, 0.9, 1.0),   # a missed name is no false alarm
            (U, 0.1, 1.0),   # untagged: unsure, never weighed up
        ]
        probs = torch.zeros(1, len(cases), train.CLASSES)
        for i, (_, outside, _) in enumerate(cases):
            probs[0, i, 0] = outside
            probs[0, i, 1] = 1 - outside
        target = torch.tensor([[t for t, _, _ in cases]])
        got = train.mined(torch.ones(1, len(cases)), target, probs, 5.0)
        self.assertEqual(got[0].tolist(), [w for _, _, w in cases])

    def test_weights_already_given_are_multiplied(self):
        probs = torch.tensor([[[0.1] + [0.9 / (train.CLASSES - 1)] * (train.CLASSES - 1)]])
        got = train.mined(torch.tensor([[3.0]]), torch.tensor([[O]]), probs, 2.0)
        self.assertEqual(got.tolist(), [[6.0]])


def reading(*words):
    """The starting model's probabilities for one piece: per word (class, share of that class)."""
    probs = torch.zeros(1, len(words), train.CLASSES)
    for i, (cls, p) in enumerate(words):
        probs[0, i, :] = (1 - p) / (train.CLASSES - 1)
        probs[0, i, cls] = p
    return probs


PERSON_B, PERSON_E, PLACE_S = 1, 3, 12  # first and last word of a person, a place of one word


@unittest.skipIf(train is None, "torch or faker not installed")
class Distilled(unittest.TestCase):
    def test_untagged_words_take_the_starting_models_reading_and_tagged_ones_keep_theirs(self):
        cases = [  # (tag, starting model's class and share, target wanted)
            (O, (0, 0.9), O),                  # tagged outside: stays outside
            (U, (PERSON_B, 0.9), PERSON_B),    # "Ralph Nader", untagged: the model's name stays a name
            (U, (PERSON_E, 0.8), PERSON_E),
            (O, (PLACE_S, 0.9), O),            # tagged outside: its false alarm is corrected
            (U, (0, 0.9), O),                  # untagged, read as nothing: outside
            (PLACE_S, (0, 0.9), PLACE_S),      # a generated place put in: its gold tag stays
            (U, (PLACE_S, 0.4), O),            # a place read below the operating point is no finding
        ]
        target = torch.tensor([[t for t, _, _ in cases]])
        got = train.distilled(target, [list(range(len(cases)))], reading(*[r for _, r, _ in cases]), 0.5)
        self.assertEqual(got[0].tolist(), [w for _, _, w in cases])

    def test_a_word_counts_at_its_labels_share_as_the_detector_scores_it(self):
        # "Sachsen" read as a one-word place at 0.4 and as the start of one at 0.2: the place's share is
        # above the operating point, so the detector finds it and it stays a place.
        probs = torch.full((1, 1, train.CLASSES), 0.4 / (train.CLASSES - 2))
        probs[0, 0, PLACE_S] = 0.4
        probs[0, 0, PLACE_S - 3] = 0.2
        got = train.distilled(torch.tensor([[U]]), [[0]], probs, 0.5)
        self.assertEqual(got.tolist(), [[PLACE_S]])

    def test_names_only_gives_the_words_read_as_outside_no_target(self):
        cases = [  # (tag, starting model's class and share, target wanted)
            (O, (PLACE_S, 0.9), O),
            (U, (PERSON_B, 0.9), PERSON_B),
            (U, (PERSON_E, 0.8), PERSON_E),
            (U, (0, 0.9), U),
            (U, (PLACE_S, 0.4), U),
        ]
        target = torch.tensor([[t for t, _, _ in cases]])
        got = train.distilled(target, [list(range(len(cases)))], reading(*[r for _, r, _ in cases]), 0.5,
                              names_only=True)
        self.assertEqual(got[0].tolist(), [w for _, _, w in cases])

    def test_only_the_first_piece_of_a_word_is_a_target(self):
        # Two words in four pieces: "Sachsen" as ["<s>", "Sach", "sen"] and "." after it.
        target = torch.full((1, 5), -100)
        target[0, 3] = O
        probs = torch.zeros(1, 5, train.CLASSES)
        probs[0, :, PLACE_S] = 1.0
        got = train.distilled(target, [[1, 3]], probs, 0.5)
        self.assertEqual(got[0].tolist(), [U, PLACE_S, U, O, U])


@unittest.skipIf(train is None, "torch or faker not installed")
class Raised(unittest.TestCase):
    def test_narrow_findings_on_untagged_words_are_made_surer_and_nothing_else(self):
        cases = [  # (tag, starting model's class and share, raised, label share wanted)
            (U, (0, 0.9), False, None),             # read as nothing
            (U, (PERSON_B, 0.55), True, 0.75),      # "Karl Klammer": the weak word of a narrow finding
            (U, (PERSON_E, 0.9), False, None),      # its sure word stays as it was
            (O, (0, 0.9), False, None),
            (U, (PLACE_S, 0.6), True, 0.75),        # "Sachsen" at 0.6
            (O, (PLACE_S, 0.6), False, None),       # tagged outside: a false alarm, never raised
            (U, (PLACE_S, 0.4), False, None),       # no finding today: not made one
            (U, (PLACE_S, 0.8), False, None),       # already sure
            (PLACE_S, (PLACE_S, 0.6), False, None),  # a generated place keeps its gold tag
        ]
        target = torch.tensor([[t for t, _, _, _ in cases]])
        probs = reading(*[r for _, r, _, _ in cases])
        got, mask = train.raised(target, [list(range(len(cases)))], probs, 0.5, 0.75)
        self.assertEqual(mask[0].tolist(), [m for _, _, m, _ in cases])
        for i, (_, (cls, _), _, share) in enumerate(cases):
            label = slice(1 + 4 * ((cls - 1) // 4), 5 + 4 * ((cls - 1) // 4))
            self.assertAlmostEqual(float(got[0, i].sum()), 1.0, places=5)
            if share is None:
                self.assertTrue(torch.equal(got[0, i], probs[0, i]))
            else:
                self.assertAlmostEqual(float(got[0, i, label].sum()), share, places=5)
                # Within the label and outside it the classes keep their proportions.
                self.assertEqual(int(got[0, i].argmax()), cls)
                rest = got[0, i].clone()
                rest[label] = 0
                self.assertAlmostEqual(float(rest.max() / rest[rest > 0].min()), 1.0, places=5)

    def test_a_finding_with_a_tagged_word_is_left_alone(self):
        # "Karl" untagged but "Klammer" tagged outside: the tagger rules the finding out as a whole.
        target = torch.tensor([[U, O]])
        got, mask = train.raised(target, [[0, 1]], reading((PERSON_B, 0.6), (PERSON_E, 0.6)), 0.5, 0.75)
        self.assertEqual(mask.tolist(), [[False, False]])

    def test_the_margin_needs_soft_distillation(self):
        for options in (["--margin", "4"], ["--margin", "4", "--distil", "4"]):
            with self.assertRaises(SystemExit):
                train.check_options(train.parse_options(["/tmp/out", "--init", "/tmp/in"] + options))
        train.check_options(train.parse_options(["/tmp/out", "--init", "/tmp/in", "--margin", "4", "--distil", "4",
                                                 "--distil-mode", "soft"]))


@unittest.skipIf(train is None, "torch or faker not installed")
class LoneGivenNames(unittest.TestCase):
    def test_a_given_name_alone_inside_a_sentence_is_a_weighted_person_and_its_clause_outside(self):
        words = ["Der", "Vertrag", "liegt", "bei", ".", "Gestern", "kam", "er", "nicht", ",", "und", "er", "schrieb",
                 "."]
        chunk = ("de", "prose", words, [O] * len(words))
        held = train.heldout_names()
        for seed in range(40):
            lang, ws, tags, weights = train.real_examples([chunk], random.Random(seed), ["de"], mix=0.0, foreign=0.0,
                                                          lower=0.0, signatures=0.0, focus=3.0, clause_share=1.0)[0]
            people = [i for i, t in enumerate(tags) if t != O]
            self.assertTrue(people)
            for i in people:
                # One word, a single-word person, weighing as the other names put in, and never a held-out name.
                self.assertEqual(tags[i], 4)
                self.assertEqual(weights[i], 3.0)
                self.assertNotIn(ws[i].lower(), held)
                self.assertIn(ws[i - 1], (";", ",", "und", "aber"))
            # The real words stay in their order; a pronoun may have become the name.
            names = {ws[i] for i in people}
            rest = iter(ws)
            self.assertTrue(all(any(x == w or w == "er" and x in names for x in rest) for w in words))

    def test_the_held_out_letters_names_are_known_and_left_out(self):
        held = train.heldout_names()
        self.assertGreater(len(held), 50)
        for lang in ("nl", "de", "fr", "en", "es", "it"):
            own, world = train.given_names(lang)
            self.assertTrue(own and world)
            self.assertFalse(held & {n.lower() for n in own + world})


@unittest.skipIf(train is None, "torch or faker not installed")
class RecordedOptions(unittest.TestCase):
    def test_training_further_starts_from_the_options_a_model_recorded(self):
        first = train.parse_options(["/tmp/out", "--steps", "600", "--names", "0.3", "--focus", "2", "--titles",
                                     "--threads", "3"])
        recorded = train.recorded_options(first)
        self.assertEqual((recorded["steps"], recorded["names"], recorded["focus"], recorded["titles"]),
                         (600, 0.3, 2.0, True))
        self.assertNotIn("folder", recorded)
        self.assertNotIn("threads", recorded)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "training.json"), "w") as f:
                json.dump({"seed": 1, "options": recorded}, f)
            again = train.parse_options(["/tmp/next", "--options-from", folder, "--steps", "400"])
        self.assertEqual(again.steps, 400)
        again.steps = 600
        self.assertEqual(train.recorded_options(again), recorded)

    def test_a_model_that_recorded_no_options_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "training.json"), "w") as f:
                json.dump({"seed": 1, "steps": 600}, f)
            with self.assertRaises(SystemExit):
                train.parse_options(["/tmp/next", "--options-from", folder])


if __name__ == "__main__":
    unittest.main()
