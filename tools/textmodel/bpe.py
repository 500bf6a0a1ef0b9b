"""Byte-pair tokenizer: our own trainer, and the encoder the detector runs (same algorithm).

Vocabulary layout: 0 <pad>, 1 </s>, 2 <s>, 3 <unk>, 4..259 the byte tokens <0x00>..<0xFF>, then
single scalars seen often enough (the word-start marker U+2581 first), then merged tokens.
Writes the "model" section of a tokenizer.json (type BPE, unk_token, vocab, merges as pairs) and
idmap.bin (one little-endian u16 per vocabulary entry: here the identity).
"""
import collections
import json
import struct

MARKER = "\u2581"
SPECIALS = ["<pad>", "</s>", "<s>", "<unk>"]
BYTES = ["<0x%02X>" % b for b in range(256)]


def train(words, vocab_size, min_char_count=3):
    """words: Counter of word -> count (words without the marker)."""
    chars = collections.Counter()
    for w, c in words.items():
        for ch in MARKER + w:
            chars[ch] += c
    vocab = {t: i for i, t in enumerate(SPECIALS + BYTES)}
    for ch, c in sorted(chars.items(), key=lambda kv: (-kv[1], kv[0])):
        if c >= min_char_count and ch not in vocab:
            vocab[ch] = len(vocab)
    # Symbols per distinct word; characters outside the vocabulary are left out of merging.
    seqs = []
    counts = []
    for w, c in words.items():
        seq = [ch for ch in MARKER + w]
        if all(ch in vocab for ch in seq):
            seqs.append(seq)
            counts.append(c)
    pairs = collections.Counter()
    where = collections.defaultdict(set)
    for i, seq in enumerate(seqs):
        for a, b in zip(seq, seq[1:]):
            pairs[(a, b)] += counts[i]
            where[(a, b)].add(i)
    merges = []
    while len(vocab) < vocab_size and pairs:
        (a, b), c = max(pairs.items(), key=lambda kv: (kv[1], kv[0]))
        if c < 2:
            break
        merged = a + b
        merges.append((a, b))
        if merged not in vocab:
            vocab[merged] = len(vocab)
        for i in list(where[(a, b)]):
            seq = seqs[i]
            for x, y in zip(seq, seq[1:]):
                pairs[(x, y)] -= counts[i]
                if pairs[(x, y)] <= 0:
                    del pairs[(x, y)]
            out, k = [], 0
            while k < len(seq):
                if k + 1 < len(seq) and seq[k] == a and seq[k + 1] == b:
                    out.append(merged)
                    k += 2
                else:
                    out.append(seq[k])
                    k += 1
            seqs[i] = out
            for x, y in zip(out, out[1:]):
                pairs[(x, y)] += counts[i]
                where[(x, y)].add(i)
        pairs.pop((a, b), None)
        where.pop((a, b), None)
    return vocab, merges


class Encoder:
    """The detector's encoding: scalars whole, byte fallback, merges by priority, leftmost first."""

    def __init__(self, vocab, merges, unk="<unk>"):
        self.vocab = {t.encode("utf-8"): i for t, i in vocab.items()}
        self.unknown = vocab[unk]
        self.merges = {}
        for p, (a, b) in enumerate(merges):
            key = (vocab[a], vocab[b])
            if key not in self.merges:
                self.merges[key] = (p, vocab[a + b])
        self.byte_tokens = [vocab.get("<0x%02X>" % b) for b in range(256)]
        self.cache = {}

    def encode(self, word):
        hit = self.cache.get(word)
        if hit is not None:
            return hit
        ids = []
        for ch in MARKER + word:
            bs = ch.encode("utf-8", "surrogatepass")
            if bs in self.vocab:
                ids.append(self.vocab[bs])
            elif all(self.byte_tokens[b] is not None for b in bs):
                ids.extend(self.byte_tokens[b] for b in bs)
            elif not ids or ids[-1] != self.unknown:
                ids.append(self.unknown)
        none = 2 ** 31 - 1
        while len(ids) > 1:
            ranks = [self.merges.get((ids[k], ids[k + 1]), (none, 0))[0] for k in range(len(ids) - 1)]
            best = min(ranks)
            if best == none:
                break
            k = ranks.index(best)
            ids[k:k + 2] = [self.merges[(ids[k], ids[k + 1])][1]]
        if len(self.cache) < 500000:
            self.cache[word] = ids
        return ids


def save(folder, vocab, merges):
    doc = {"version": "1.0", "truncation": None, "padding": None,
           "model": {"type": "BPE", "unk_token": "<unk>", "vocab": vocab, "merges": [list(m) for m in merges]}}
    with open(f"{folder}/tokenizer.json", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))
    assert len(vocab) < 65536
    with open(f"{folder}/idmap.bin", "wb") as f:
        for i in range(len(vocab)):
            f.write(struct.pack("<H", i))
