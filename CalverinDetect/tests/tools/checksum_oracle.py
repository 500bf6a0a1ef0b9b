#!/usr/bin/python3
"""Generates IBANs and card-like numbers, valid ones and one-digit corruptions, and prints each
with the verdict of python-stdnum (an independent implementation): "kind<TAB>number<TAB>0|1"."""
import random
import sys

from stdnum import iban, luhn

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 20261213)
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"

# Country, BBAN shape as (kind, count) runs: n digits, a upper-case letters, c letters or digits.
SHAPES = {
    "DE": [("n", 18)], "GB": [("a", 4), ("n", 14)], "NL": [("a", 4), ("n", 10)],
    "FR": [("n", 10), ("c", 11), ("n", 2)], "BE": [("n", 12)], "ES": [("n", 20)],
    "IT": [("a", 1), ("n", 10), ("c", 12)], "CH": [("n", 5), ("c", 12)], "PL": [("n", 24)],
    "NO": [("n", 11)], "AT": [("n", 16)], "IE": [("a", 4), ("n", 14)], "PT": [("n", 21)],
}


def bban(shape):
    out = ""
    for kind, count in shape:
        pool = {"n": DIGITS, "a": LETTERS, "c": LETTERS + DIGITS}[kind]
        out += "".join(rng.choice(pool) for _ in range(count))
    return out


def corrupt(number, start):
    positions = [i for i in range(start, len(number)) if number[i].isdigit()]
    i = rng.choice(positions)
    d = rng.choice([x for x in DIGITS if x != number[i]])
    return number[:i] + d + number[i + 1:]


def iban_verdict(number):
    try:
        iban.validate(number, check_country=False)
        return 1
    except Exception:
        return 0


def grouped(number):
    return " ".join(number[i:i + 4] for i in range(0, len(number), 4))


for cc, shape in SHAPES.items():
    for _ in range(20):
        body = bban(shape)
        check = iban.calc_check_digits(cc + "00" + body)
        number = cc + check + body
        for candidate in (number, corrupt(number, 2)):
            print("iban\t%s\t%d" % (grouped(candidate), iban_verdict(candidate)))

for _ in range(300):
    length = rng.randint(13, 19)
    body = rng.choice("3456") + "".join(rng.choice(DIGITS) for _ in range(length - 2))
    number = body + luhn.calc_check_digit(body)
    for candidate in (number, corrupt(number, 0)):
        print("luhn\t%s\t%d" % (candidate, 1 if luhn.is_valid(candidate) else 0))
