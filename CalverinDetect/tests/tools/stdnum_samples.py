#!/usr/bin/python3
"""Prints national identifier samples judged by python-stdnum, one per line:
   <check name> <number> <1 if stdnum accepts, else 0>
Valid numbers are drawn at random until stdnum accepts them; each is followed by a
one-digit corruption and stdnum's verdict on it. Deterministic (fixed seed)."""
import random
import sys
from stdnum import luhn, verhoeff
from stdnum.es import dni, nie
from stdnum.it import codicefiscale
from stdnum.fr import nir
from stdnum.de import idnr
from stdnum.nl import bsn
from stdnum.pl import pesel
from stdnum.se import personnummer
from stdnum.no import fodselsnummer
from stdnum.br import cpf
from stdnum.tr import tckimlik
from stdnum.ro import cnp
from stdnum.cz import rc
from stdnum.ru import inn
from stdnum.th import pin
from stdnum.be import nn, vat as bevat
from stdnum.ie import pps
from stdnum.us import rtn
from stdnum.au import tfn, abn, acn
from stdnum.nz import ird
from stdnum.gb import nhs

rng = random.Random(20261213)
PER_SCHEME = int(sys.argv[1]) if len(sys.argv) > 1 else 30


def digits(n):
    return ''.join(rng.choice('0123456789') for _ in range(n))


def date_digits(century_ok=True):
    y = rng.randint(0, 99)
    m = rng.randint(1, 12)
    d = rng.randint(1, 28)
    return y, m, d


def draw(valid, make, tries=20000):
    for _ in range(tries):
        s = make()
        try:
            if valid(s):
                return s
        except Exception:
            pass
    return None


def corrupt(s):
    positions = [i for i, c in enumerate(s) if c.isdigit()]
    i = rng.choice(positions)
    new = rng.choice([c for c in '0123456789' if c != s[i]])
    return s[:i] + new + s[i + 1:]


def v(mod):
    return lambda s: mod.is_valid(s)


def gen_es():
    return digits(8) + rng.choice('TRWAGMYFPDXBNJZSQVHLCKE')


def gen_nie():
    return rng.choice('XYZ') + digits(7) + rng.choice('TRWAGMYFPDXBNJZSQVHLCKE')


def gen_cf():
    letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
    months = 'ABCDEHLMPRST'
    body = (''.join(rng.choice(letters) for _ in range(6)) + '%02d' % rng.randint(0, 99) +
            rng.choice(months) + '%02d' % (rng.randint(1, 28) + rng.choice([0, 40])) +
            rng.choice('ABCDEFGHILMZ') + digits(3))
    return body + codicefiscale.calc_check_digit(body)


def gen_nir():
    body = rng.choice('12') + '%02d' % rng.randint(0, 99) + '%02d' % rng.randint(1, 12) + '%02d' % rng.randint(1, 95) + digits(6)
    key = 97 - int(body) % 97
    return body + '%02d' % key


def gen_pesel():
    y, m, d = date_digits()
    m += rng.choice([0, 20])
    return '%02d%02d%02d' % (y, m, d) + digits(5)


def gen_se():
    y, m, d = date_digits()
    return '%02d%02d%02d' % (y, m, d) + '-' + digits(4)


def gen_no():
    y, m, d = date_digits()
    return '%02d%02d%02d' % (d, m, y) + digits(5)


def gen_ro():
    y, m, d = date_digits()
    county = rng.choice(list(range(1, 47)) + [51, 52])
    return rng.choice('1256') + '%02d%02d%02d' % (y, m, d) + '%02d' % county + digits(4)


def gen_cz():
    y = rng.randint(54, 99)
    m = rng.randint(1, 12) + rng.choice([0, 50])
    d = rng.randint(1, 28)
    return '%02d%02d%02d' % (y, m, d) + digits(4)


def gen_be():
    y, m, d = date_digits()
    return '%02d%02d%02d' % (y, m, d) + '%03d' % rng.randint(1, 998) + digits(2)


def gen_pps():
    return digits(7) + rng.choice('WABCDEFGHIJKLMNOPQRSTUV')


def gen_nhs():
    return digits(10)


SCHEMES = [
    ('spain', dni.is_valid, gen_es),
    ('spain', nie.is_valid, gen_nie),
    ('italy', codicefiscale.is_valid, gen_cf),
    ('france', nir.is_valid, gen_nir),
    ('germany', idnr.is_valid, lambda: digits(11)),
    ('netherlands', bsn.is_valid, lambda: digits(9)),
    ('poland', pesel.is_valid, gen_pesel),
    ('sweden', personnummer.is_valid, gen_se),
    ('norway', fodselsnummer.is_valid, gen_no),
    ('brazil', cpf.is_valid, lambda: digits(11)),
    ('turkey', tckimlik.is_valid, lambda: digits(11)),
    ('romania', cnp.is_valid, gen_ro),
    ('czechia', rc.is_valid, gen_cz),
    ('russiaINN', inn.is_valid, lambda: digits(rng.choice([10, 12]))),
    ('thailand', pin.is_valid, lambda: digits(13)),
    ('belgium', nn.is_valid, gen_be),
    ('belgiumEnterprise', bevat.is_valid, lambda: rng.choice('01') + digits(9)),
    ('ireland', pps.is_valid, gen_pps),
    ('abaRouting', rtn.is_valid, lambda: digits(9)),
    ('australiaTFN', tfn.is_valid, lambda: digits(9)),
    ('australiaABN', abn.is_valid, lambda: digits(11)),
    ('australiaACN', acn.is_valid, lambda: digits(9)),
    ('newZealand', ird.is_valid, lambda: str(rng.randint(10_000_000, 150_000_000))),
    ('unitedKingdomNHS', nhs.is_valid, gen_nhs),
    ('luhn', luhn.is_valid, lambda: digits(rng.randint(8, 19))),
    ('verhoeff', verhoeff.is_valid, lambda: digits(rng.randint(6, 14))),
]

for name, valid, make in SCHEMES:
    for _ in range(PER_SCHEME):
        s = draw(valid, make)
        if s is None:
            continue
        print(name, s, 1)
        c = corrupt(s)
        try:
            ok = bool(valid(c))
        except Exception:
            ok = False
        print(name, c, int(ok))
