#!/usr/bin/python3
"""Fetches a pretrained multilingual span model by name and writes a model folder of kind "gliner".

    tools/textmodel/span_model.py fetch OUT [--repo NAME]... [--resources ROOT]
    tools/textmodel/span_model.py export DOWNLOAD OUT [--resources ROOT]
    tools/textmodel/span_model.py use MODEL_FOLDER ROOT

fetch tries each name in turn (by default the span models built on the multilingual tokenizer
whose ids the span-model road's prompt uses) and takes the first one the model hub serves; it
writes OUT/fetch.json with every name tried and the hub's answer, downloads the model's files to
OUT/download and exports them (below). It uses only the standard library to download, at
HF_ENDPOINT or https://huggingface.co, as a user's client would. Exit status 3 when no name is
served (a refusal: 401, 403 or 404), 4 when a model was served but could not be exported.

export traces the network with Debian's python3-torch 1.13 (so that the libtorch the app links
loads it) and writes OUT/TextModel: model.pt, spm.model (the model's SentencePiece tokenizer, or
that of the encoder it was built on) and manifest.json with the model file's sha256. The network
takes the span-model road's tensors (int32 input_ids, attention_mask, words_mask [1,256],
text_lengths [1,1], span_idx [1,1536,2], span_mask [1,1536]) and answers {"logits": [1,128,12,L]}
for the manifest's L labels in their order. It needs the span model's Python package beside the
system torch, without another torch: pip install --no-deps gliner transformers tokenizers
safetensors huggingface_hub (a developer tool; the app never runs Python).

--resources ROOT writes a resources folder whose TextModel is the exported one and whose other
entries link to the repository's resources, so that the app, calverin-pipeline-run and detect-eval
load the span model as they load the shipped one: CALVERIN_RESOURCES=ROOT.

use writes such a resources folder for any model folder, such as an earlier student kept in
resources/TextModels/.
"""
import argparse
import hashlib
import json
import os
import shutil
import sys
import urllib.error
import urllib.request

NAMES = ["urchade/gliner_multi_pii-v1", "urchade/gliner_multi-v2.1", "onnx-community/gliner_multi_pii-v1"]
LABELS = ["person", "organization", "location", "address", "reference number", "date", "occupation",
          "amount of money"]
ACTIVE = LABELS[:4]
REFUSED = (401, 403, 404)
HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))


def endpoint():
    return os.environ.get("HF_ENDPOINT", "https://huggingface.co").rstrip("/")


def url(repo, name):
    return f"{endpoint()}/{repo}/resolve/main/{name}"


def probe(repo, name):
    """The hub's answer for one file: HTTP status, or 0 with the reason when it could not be asked."""
    req = urllib.request.Request(url(repo, name), method="HEAD")
    try:
        with urllib.request.urlopen(req, timeout=float(os.environ.get("HF_HUB_ETAG_TIMEOUT", "30"))) as r:
            return r.status, ""
    except urllib.error.HTTPError as e:
        return e.code, e.reason
    except (urllib.error.URLError, OSError) as e:
        return 0, str(getattr(e, "reason", e))


def download(repo, name, folder):
    """Downloads one file to folder/name (written under a temporary name first); False on 404."""
    path = os.path.join(folder, name)
    if os.path.exists(path):
        return True
    os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
    try:
        with urllib.request.urlopen(url(repo, name),
                                    timeout=float(os.environ.get("HF_HUB_DOWNLOAD_TIMEOUT", "600"))) as r, \
                open(path + ".part", "wb") as out:
            shutil.copyfileobj(r, out, 1 << 20)
    except urllib.error.HTTPError as e:
        if e.code in REFUSED:
            return False
        raise
    os.replace(path + ".part", path)
    return True


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def fetch(out, names):
    tried = []
    chosen = None
    for repo in names:
        status, reason = probe(repo, "gliner_config.json")
        if status == 404:  # an export keeps its configuration under another name
            status, reason = probe(repo, "config.json")
        tried.append({"repo": repo, "status": status, "reason": reason})
        print(f"{repo}: {status} {reason}".rstrip(), flush=True)
        if status == 200:
            chosen = repo
            break
        if status not in REFUSED:
            # Neither served nor refused: the hub could not be asked, which is no answer about the model.
            os.makedirs(out, exist_ok=True)
            json.dump({"tried": tried, "served": None}, open(os.path.join(out, "fetch.json"), "w"), indent=1)
            sys.exit(f"the model hub did not answer for {repo}: {reason or status}")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "fetch.json"), "w") as f:
        json.dump({"tried": tried, "served": chosen}, f, indent=1)
    if chosen is None:
        print("no span model is served by the model hub: " + ", ".join(f"{t['repo']} {t['status']}" for t in tried))
        return None
    folder = os.path.join(out, "download")
    if chosen.startswith("onnx-community/"):
        sys.exit(f"{chosen} is served as ONNX only; the app's runtime here is libtorch")
    if not download(chosen, "gliner_config.json", folder):
        sys.exit(f"{chosen} has no gliner_config.json: it is no span model")
    if not download(chosen, "pytorch_model.bin", folder):
        download(chosen, "model.safetensors", folder)
    with open(os.path.join(folder, "gliner_config.json")) as f:
        config = json.load(f)
    # The tokenizer is the model's own where it ships one, else that of the encoder it was built on.
    if not download(chosen, "spm.model", folder):
        encoder = config.get("model_name", "microsoft/mdeberta-v3-base")
        download(encoder, "spm.model", folder)
        download(encoder, "config.json", os.path.join(folder, "encoder"))
        download(encoder, "spm.model", os.path.join(folder, "encoder"))
        download(encoder, "tokenizer_config.json", os.path.join(folder, "encoder"))
    with open(os.path.join(folder, "repo"), "w") as f:
        f.write(chosen + "\n")
    return folder


class _Traced:
    """The span model's network with the road's tensor names, traced with fixed shapes."""

    @staticmethod
    def module(core, torch):
        from typing import Dict

        class Wrapped(torch.nn.Module):
            def __init__(self):
                super().__init__()
                self.core = core

            def forward(self, input_ids, attention_mask, words_mask, text_lengths, span_idx,
                        span_mask) -> Dict[str, torch.Tensor]:
                out = self.core(input_ids=input_ids.long(), attention_mask=attention_mask.long(),
                                words_mask=words_mask.long(), text_lengths=text_lengths.long(),
                                span_idx=span_idx.long(), span_mask=span_mask.bool())
                logits = out[0] if isinstance(out, (tuple, list)) else getattr(out, "logits", out)
                return {"logits": logits.float()}

        return Wrapped()


def export(download_folder, out, labels=LABELS):
    import torch
    try:
        from gliner import GLiNER
    except ImportError:
        sys.exit("the span model's package is missing: pip install --no-deps gliner transformers tokenizers "
                 "safetensors huggingface_hub (beside Debian's python3-torch)")
    torch.set_num_threads(min(3, os.cpu_count() or 1))
    model = GLiNER.from_pretrained(download_folder, local_files_only=True, load_tokenizer=False)
    model.eval()
    wrapped = _Traced.module(model.model, torch)
    ids = torch.zeros(1, 256, dtype=torch.int32)
    # A prompt with the labels and a sentence, so that the trace runs the path real input takes.
    ids[0, :12] = torch.tensor([1, 250103, 287, 250103, 1020, 250103, 2, 250104, 300, 400, 500, 2])
    mask = torch.zeros(1, 256, dtype=torch.int32)
    mask[0, :12] = 1
    words = torch.zeros(1, 256, dtype=torch.int32)
    words[0, 8:11] = torch.tensor([1, 2, 3])
    lengths = torch.tensor([[3]], dtype=torch.int32)
    span = torch.zeros(1, 1536, 2, dtype=torch.int32)
    smask = torch.zeros(1, 1536, dtype=torch.int32)
    for w in range(128):
        for k in range(12):
            span[0, w * 12 + k] = torch.tensor([w, w + k])
            smask[0, w * 12 + k] = 1 if w + k < 3 else 0
    with torch.no_grad():
        traced = torch.jit.trace(wrapped, (ids, mask, words, lengths, span, smask), strict=False,
                                 check_trace=False)
        got = traced(ids, mask, words, lengths, span, smask)["logits"]
    if list(got.shape[:3]) != [1, 128, 12]:
        sys.exit(f"the traced network answers {list(got.shape)}, not [1, 128, 12, labels]")
    folder = os.path.join(out, "TextModel")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "model.pt")
    traced.save(path)
    shutil.copyfile(os.path.join(download_folder, "spm.model"), os.path.join(folder, "spm.model"))
    repo = open(os.path.join(download_folder, "repo")).read().strip()
    manifest = {"id": repo.replace("/", "--"), "sha256": sha256(path), "calibrationVersion": "none",
                "operatingPoint": 0.5, "computeUnit": "cpuOnly", "kind": "gliner", "labels": labels,
                "active": ACTIVE, "languagesValidated": [],
                "languagesNotValidated": ["de", "en", "es", "fr", "it", "nl"], "calibratedOn": []}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    print(f"wrote {folder} ({os.path.getsize(path)} bytes)")
    return folder


def resources_root(root, model_folder):
    """A resources folder that holds the given model as its TextModel and links everything else."""
    os.makedirs(root, exist_ok=True)
    for name in sorted(os.listdir(RESOURCES)):
        link = os.path.join(root, name)
        if name == "TextModel" or os.path.lexists(link):
            continue
        os.symlink(os.path.join(RESOURCES, name), link)
    target = os.path.join(root, "TextModel")
    if os.path.lexists(target):
        os.remove(target)
    os.symlink(os.path.abspath(model_folder), target)
    print(f"CALVERIN_RESOURCES={os.path.abspath(root)} loads {model_folder}")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    f = sub.add_parser("fetch")
    f.add_argument("out")
    f.add_argument("--repo", action="append", help="a model name to try (in the order given)")
    f.add_argument("--resources")
    e = sub.add_parser("export")
    e.add_argument("download")
    e.add_argument("out")
    e.add_argument("--resources")
    u = sub.add_parser("use")
    u.add_argument("model")
    u.add_argument("root")
    args = ap.parse_args(argv)
    if args.command == "use":
        if not os.path.exists(os.path.join(args.model, "manifest.json")):
            print(f"{args.model} holds no model folder (no manifest.json)", file=sys.stderr)
            return 2
        resources_root(args.root, args.model)
        return 0
    if args.command == "fetch":
        try:
            folder = fetch(args.out, args.repo or NAMES)
            if folder is None:
                return 3
            model = export(folder, args.out)
        except SystemExit as exc:
            print(exc, file=sys.stderr)
            return 4
    else:
        model = export(args.download, args.out)
    if args.resources:
        resources_root(args.resources, model)
    return 0


if __name__ == "__main__":
    sys.exit(main())
