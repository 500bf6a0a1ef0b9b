#!/usr/bin/python3
"""Writes a model folder whose weights lie between two trained folders of the same tokenizer.

    /usr/bin/python3 tools/textmodel/blend.py OUT --base resources/TextModel --tuned FOLDER --share 0.5
        [--operating-point P]

Each weight is (1 - share) * base + share * tuned. A model trained further on real text forgets
some of what it knew from generated text; a point between the two keeps more of the old recall and
part of the new precision, without another training run. The synthetic held-out figures are
measured anew (train.py's set, at the tuned folder's operating point or the one given) and written to
training.json.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bpe  # noqa: E402
import textgen  # noqa: E402
import train  # noqa: E402
from train_templates import TEMPLATES  # noqa: E402


def student_state(folder):
    scripted = torch.jit.load(os.path.join(folder, "model.pt"))
    return {k[len("student."):]: v for k, v in scripted.state_dict().items() if k.startswith("student.")}


def held_out_figures(model, encoder, threshold):
    """train.py's synthetic held-out figures per language and label."""
    langs = list(TEMPLATES)
    held_out = train.examples(random.Random(train.SEED + 1), 1200, langs)
    held = [(lang,) + train.encode_example(encoder, w, t) for lang, w, t in held_out]
    stats = train.evaluate(model, held, threshold)
    per = {}
    for lang in langs:
        for li, label in enumerate(textgen.LABELS):
            v = stats.get((lang, li), [0, 0, 0])
            p = v[0] / (v[0] + v[1]) if v[0] + v[1] else 0.0
            r = v[0] / (v[0] + v[2]) if v[0] + v[2] else 0.0
            per.setdefault(lang, {})[label] = {"precision": round(p, 3), "recall": round(r, 3), "spans": v[0] + v[2]}
    return per


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--base", required=True, help="model folder the tuned one was trained from")
    ap.add_argument("--tuned", required=True, help="model folder trained further from --base")
    ap.add_argument("--share", type=float, required=True, help="weight of --tuned, 0 to 1")
    ap.add_argument("--id", help="the new model's id (default: the tuned folder's)")
    ap.add_argument("--calibration", help="the new model's calibration version (default: the tuned folder's)")
    ap.add_argument("--operating-point", type=float,
                    help="the new model's operating point (default: the tuned folder's), chosen on real text")
    args = ap.parse_args()
    if not 0.0 <= args.share <= 1.0:
        sys.exit("--share must lie between 0 and 1")
    for name in ("tokenizer.json", "idmap.bin"):
        with open(os.path.join(args.base, name), "rb") as a, open(os.path.join(args.tuned, name), "rb") as b:
            if a.read() != b.read():
                sys.exit(f"{name} differs: only folders of the same tokenizer can be blended")
    torch.manual_seed(train.SEED)
    torch.set_num_threads(1)
    base, tuned = student_state(args.base), student_state(args.tuned)
    if base.keys() != tuned.keys() or any(base[k].shape != tuned[k].shape for k in base):
        sys.exit("the two models differ in shape")
    state = {k: base[k] if not base[k].is_floating_point() else (1 - args.share) * base[k] + args.share * tuned[k]
             for k in base}

    with open(os.path.join(args.tuned, "tokenizer.json"), encoding="utf-8") as f:
        section = json.load(f)["model"]
    vocab, merges = section["vocab"], [tuple(m) for m in section["merges"]]
    model = train.Student(len(vocab))
    model.load_state_dict(state)
    model.eval()
    with open(os.path.join(args.tuned, "manifest.json")) as f:
        manifest = json.load(f)
    with open(os.path.join(args.tuned, "training.json")) as f:
        training = json.load(f)
    threshold = manifest["operatingPoint"] if args.operating_point is None else args.operating_point
    manifest["operatingPoint"] = threshold
    encoder = bpe.Encoder(vocab, merges)

    os.makedirs(args.folder, exist_ok=True)
    for name in ("tokenizer.json", "idmap.bin", "tokenizer-check.json"):
        shutil.copyfile(os.path.join(args.tuned, name), os.path.join(args.folder, name))
    path = os.path.join(args.folder, "model.pt")
    if args.share == 0.0:
        # The base model itself at another operating point: its file stays as it was, digest and all.
        shutil.copyfile(os.path.join(args.base, "model.pt"), path)
    else:
        torch.jit.script(train.Exported(model)).save(path)
    with open(path, "rb") as f:
        manifest["sha256"] = hashlib.sha256(f.read()).hexdigest()
    if args.id:
        manifest["id"] = args.id
    if args.calibration:
        manifest["calibrationVersion"] = args.calibration
    with open(os.path.join(args.folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    with open(os.path.join(args.base, "manifest.json")) as f:
        base_id = json.load(f)["id"]
    training["heldOut"] = held_out_figures(model, encoder, threshold)
    training["operatingPoint"] = threshold
    training["blend"] = {"base": base_id, "tunedSteps": training.get("steps"), "share": args.share,
                         "note": "weights are (1 - share) * base + share * the model trained further"
                         if args.share else "the base model itself at another operating point"}
    with open(os.path.join(args.folder, "training.json"), "w") as f:
        json.dump(training, f, indent=1)
    print(json.dumps({l: {k: v["recall"] for k, v in per.items() if k in manifest["active"]}
                      for l, per in training["heldOut"].items()}))


if __name__ == "__main__":
    main()
