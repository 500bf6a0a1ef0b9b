#!/usr/bin/python3
"""Makes the small entity-model fixtures the detection tests read.

Run with Debian's python3 (python3-torch, python3-sentencepiece, sentencepiece):
    /usr/bin/python3 tools/textmodel/make_fixtures.py CalverinDetect/tests/TextModel/fixtures

Writes:
  spm/tiny.model, spm/expected.json   a tiny unigram model trained by spm_train and the ids the
                                      reference encoder gives for a list of words
  gliner/                             a span-model folder: manifest.json, spm.model, model.pt
                                      (marks every word whose first token is "▁Anna"-like as a
                                      person, one-word span, score sigmoid(8))
  gliner-nologits/                    the same model answering under another output name
  student/                            a token-classification folder: tokenizer.json, idmap.bin,
                                      model.pt (tags the word "Anna" single-person)
Deterministic: no randomness except spm_train's own, which is seeded.
"""
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
from typing import Dict

import sentencepiece as spm
import torch

OUT = sys.argv[1] if len(sys.argv) > 1 else "fixtures"

SPM_TEXT = """Anna de Vries woont in Utrecht en werkt bij de gemeente.
Anna Smith lives in London and works for the council of the city.
Jean-Luc Picard wohnt in Berlin und arbeitet bei der Stadt.
Reference number 12-B was filed on the first of May by Anna.
The person named in the letter is not the organization or the location.
Amount of money due: 1200 euros, date of payment unknown.
"""

WORDS = ["Anna", "de", "Vries", "Utrecht", "person", "organization", "location", "address", "reference",
         "number", "date", "occupation", "amount", "of", "money", "Picard", "12-B", "Zürich", "x", "qqq",
         "Jean-Luc", "ØÆ", "anna", "1200"]


def write(path, data: bytes):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def sha(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def make_spm():
    with tempfile.TemporaryDirectory() as tmp:
        corpus = os.path.join(tmp, "corpus.txt")
        open(corpus, "w").write(SPM_TEXT * 3)
        prefix = os.path.join(tmp, "tiny")
        subprocess.run(["spm_train", f"--input={corpus}", f"--model_prefix={prefix}", "--vocab_size=90",
                        "--model_type=unigram", "--normalization_rule_name=identity",
                        "--remove_extra_whitespaces=false", "--random_seed=7", "--num_threads=1",
                        "--minloglevel=2"], check=True)
        model = open(prefix + ".model", "rb").read()
    write(os.path.join(OUT, "spm", "tiny.model"), model)
    sp = spm.SentencePieceProcessor(model_proto=model)
    expected = [{"word": w, "ids": sp.encode(w)} for w in WORDS]
    write(os.path.join(OUT, "spm", "expected.json"), json.dumps(expected, ensure_ascii=False, indent=1).encode())
    return sp, model


class SpanFixture(torch.nn.Module):
    def __init__(self, target: int, labels: int, name: str):
        super().__init__()
        self.target = target
        self.labels = labels
        self.name = name

    def forward(self, input_ids, attention_mask, words_mask, text_lengths, span_idx, span_mask) -> Dict[str, torch.Tensor]:
        first = torch.zeros(129, dtype=torch.int64)
        first[words_mask[0].long()] = input_ids[0].long()  # position w+1 holds word w's first token
        hit = (first[1:] == self.target).float()  # 128
        logits = torch.full((1, 128, 12, self.labels), -8.0)
        logits[0, :, 0, 0] = hit * 16.0 - 8.0
        return {self.name: logits}


class StudentFixture(torch.nn.Module):
    def __init__(self, target: int):
        super().__init__()
        self.target = target

    def forward(self, ids, mask) -> Dict[str, torch.Tensor]:
        hit = (ids[0] == self.target).float()
        logits = torch.zeros(1, 512, 33)
        logits[0, :, 0] = 4.0 * (1.0 - hit)
        logits[0, :, 4] = 8.0 * hit  # single person
        return {"logits": logits}


def save(module, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    torch.jit.script(module).save(path)


def manifest(folder, **extra):
    record = {"id": "fixture", "sha256": sha(os.path.join(folder, "model.pt")), "calibrationVersion": "fixture-1",
              "operatingPoint": 0.5, "computeUnit": "cpuOnly", "languagesValidated": [], "languagesNotValidated": ["en"]}
    record.update(extra)
    write(os.path.join(folder, "manifest.json"), json.dumps(record, indent=1).encode())


def make_gliner(sp, model):
    target = sp.encode("Anna")[0]
    for name, output in (("gliner", "logits"), ("gliner-nologits", "scores")):
        folder = os.path.join(OUT, name)
        write(os.path.join(folder, "spm.model"), model)
        save(SpanFixture(target, 2, output), os.path.join(folder, "model.pt"))
        manifest(folder, labels=["person", "location"])


def make_student():
    folder = os.path.join(OUT, "student")
    vocab = {"<pad>": 0, "</s>": 1, "<s>": 2, "<unk>": 3, "\u2581": 4, "A": 5, "n": 6, "a": 7, "\u2581A": 8,
             "\u2581An": 9, "\u2581Ann": 10, "\u2581Anna": 11}
    merges = [["\u2581", "A"], ["\u2581A", "n"], ["\u2581An", "n"], ["\u2581Ann", "a"]]
    tokenizer = {"version": "1.0", "model": {"type": "BPE", "unk_token": "<unk>", "vocab": vocab, "merges": merges}}
    write(os.path.join(folder, "tokenizer.json"), json.dumps(tokenizer, ensure_ascii=False).encode())
    # The network's ids are the tokenizer's plus 100, so a missing map would show.
    write(os.path.join(folder, "idmap.bin"), b"".join(struct.pack("<H", i + 100) for i in range(len(vocab))))
    save(StudentFixture(111), os.path.join(folder, "model.pt"))
    manifest(folder, kind="student", labels=["person", "organization", "location", "address", "reference number",
                                             "date", "occupation", "amount of money"])


if __name__ == "__main__":
    torch.manual_seed(0)
    sp, model = make_spm()
    make_gliner(sp, model)
    make_student()
