#!/usr/bin/python3
"""The loss weights of training further on real text: capitalised words that surely name nobody
(--hard) and the starting model's own false alarms (--mine) weigh more; nothing else does."""
import os
import random
import sys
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


if __name__ == "__main__":
    unittest.main()
