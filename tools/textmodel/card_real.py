#!/usr/bin/python3
"""Adds the figures on held-out real text to the model card written by EntityBenchmarkTool.

    /usr/bin/python3 tools/textmodel/card_real.py resources/ModelCard.json REAL.json [FORMS.txt]

REAL.json is what `detect-eval real --json` writes with the judgement files: the model that made the
findings and, per kind of text (prose-en, manual-de, ...) and category, the findings, how many of the
judged ones were right and wrong, and how many of those were judged as part of a random sample. The
card must describe that model: its engine version names the model's id, and the model folder beside
the card (TextModel/manifest.json) must hold the same model file, or nothing is written.

Rows named category/kind give, for every category with findings (the text model's and the pattern
detectors'), the precision of the sampled findings and, as sampleCount, their number; a category with
findings that no sample covers gets precision -1 and sampleCount 0 (not measured), and recall is always -1 (the real texts are not
labelled through); testedAt is when detect-eval measured them. Findings judged because a model
had them (targeted) count as known right or wrong findings but give no share: picking findings by
what a model did skews their share of wrong ones. The false alarms per kind are given twice: the findings
judged wrong (a lower bound) and an estimate that counts the unjudged ones at the sample's share;
categories whose unjudged findings were never sampled are named with their count instead. Where a
sample was drawn from this model's own unjudged findings (drawnRight, drawnWrong), its share alone
applies to the findings still unjudged, and the row's precision is stratified: the judged findings as
judged, the others at that share; elsewhere the older samples' share applies and the card names those
categories. A row whose findings were all judged gives their precision, known exactly, with their number
as sampleCount. A known limitation names the pattern detectors' rows that are mostly wrong.

FORMS.txt, the output of `detect-eval eval`, adds the count of label words reported on generated form
pages to the methodology.
"""
import json
import os
import re
import sys

MODEL_CATEGORIES = ("personal_name", "location_name", "organisation_name", "postal_address")
# A limitation names the pattern detectors' rows on real text with at least this many findings whose
# precision is under one half.
WEAK_FINDINGS, WEAK_PRECISION = 10, 0.5
WEAK_PREFIX = "On real text some pattern detectors are wrong more often than right"


def fail(why):
    sys.stderr.write(f"card_real: {why}\n")
    sys.exit(2)


def per10k(n, words):
    return 10000.0 * n / max(1, words)


def drawn(c):
    """The findings of the sample drawn from the measured model's own unjudged findings."""
    return c.get("drawnRight", 0) + c.get("drawnWrong", 0)


def estimated_wrong(c):
    """Judged wrong findings plus the unjudged ones at the share of wrong ones in the sample drawn from
    this model's findings, or else in the older samples; None when unjudged findings have no sample."""
    sampled = c["sampledRight"] + c["sampledWrong"]
    if not c["unjudged"]:
        return float(c["wrong"])
    if drawn(c):
        return c["wrong"] + c["unjudged"] * c["drawnWrong"] / drawn(c)
    if sampled:
        return c["wrong"] + c["unjudged"] * c["sampledWrong"] / sampled
    return None


def kind_figures(k):
    """(judged wrong, estimated wrong, {category: unjudged findings left out of the estimate},
    [categories whose unjudged findings are counted at an older sample's share])."""
    judged = estimated = 0.0
    left_out, borrowed = {}, []
    for category, c in sorted(k["categories"].items()):
        judged += c["wrong"]
        # Judged findings are known; the others are counted at the sample's share of wrong ones.
        e = estimated_wrong(c)
        if e is None:
            estimated += c["wrong"]
            left_out[category] = c["unjudged"]
        else:
            estimated += e
            if c["unjudged"] and not drawn(c):
                borrowed.append(category)
    return judged, estimated, left_out, borrowed


def row_precision(c):
    """The precision a row states: exact where every finding was judged, stratified where a sample was drawn
    from this model's findings, else that of the older samples; None when neither."""
    sampled = c["sampledRight"] + c["sampledWrong"]
    if drawn(c) or not c["unjudged"]:
        return 1.0 - estimated_wrong(c) / c["findings"]
    if sampled:
        return c["sampledRight"] / sampled
    return None


def weak_patterns(kinds):
    """The limitation naming the pattern detectors' categories that are mostly wrong on some kind of real
    text, or None."""
    weak = {}
    for kind, k in sorted(kinds.items()):
        for category, c in sorted(k["categories"].items()):
            precision = row_precision(c)
            if (category in MODEL_CATEGORIES or c["findings"] < WEAK_FINDINGS or precision is None
                    or precision >= WEAK_PRECISION):
                continue
            weak.setdefault(category, []).append(f"{kind} {precision:.2f} of {c['findings']}")
    if not weak:
        return None
    return (f"{WEAK_PREFIX} (rows by category and kind of text with at least {WEAK_FINDINGS} findings and a "
            f"precision under {WEAK_PRECISION}): " + "; ".join(f"{c} ({', '.join(rows)})" for c, rows in weak.items())
            + ".")


def check_model(card, card_path, model):
    if not model.get("id"):
        fail("the real-text figures name no model (measured with --no-model, or by an older detect-eval)")
    if not card["engineVersion"].endswith(f"text model {model['id']}"):
        fail(f"the card describes \"{card['engineVersion']}\", the figures model {model['id']}")
    manifest = os.path.join(os.path.dirname(os.path.abspath(card_path)), "TextModel", "manifest.json")
    if os.path.exists(manifest):
        shipped = json.load(open(manifest, encoding="utf-8"))
        if (shipped.get("id"), shipped.get("sha256")) != (model["id"], model.get("sha256")):
            fail(f"the figures are of {model['id']} ({model.get('sha256')}), the model beside the card is "
                 f"{shipped.get('id')} ({shipped.get('sha256')})")


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: card_real.py ModelCard.json REAL.json [FORMS.txt]")
    card_path, real_path = sys.argv[1], sys.argv[2]
    card = json.load(open(card_path, encoding="utf-8"))
    real = json.load(open(real_path, encoding="utf-8"))
    if not all(key in real for key in ("kinds", "model", "measuredAt")):
        fail(f"{real_path} is not the JSON of detect-eval real --json")
    if not real["kinds"]:
        fail(f"{real_path} holds no kind of text")
    check_model(card, card_path, real["model"])
    when = real["measuredAt"]
    rows, alarms, unsampled_rows = [], [], []
    for kind, k in sorted(real["kinds"].items()):
        for category, c in sorted(k["categories"].items()):
            sampled = c["sampledRight"] + c["sampledWrong"]
            # Every finding judged: the precision is known whatever picked them.
            precision = row_precision(c)
            if precision is None:
                precision = -1.0
                unsampled_rows.append(f"{category}/{kind}, {c['findings']} finding{'s' if c['findings'] != 1 else ''}")
            rows.append({"category": f"{category}/{kind}", "recall": -1.0, "precision": precision,
                         "sampleCount": sampled if c["unjudged"] else c["findings"], "testedAt": when})
        judged, estimated, left_out, borrowed = kind_figures(k)
        words = k["words"]
        text = (f"{kind}, {words} words: lower bound {per10k(judged, words):.1f}, "
                f"estimate {per10k(estimated, words):.1f}")
        if left_out:
            n = sum(left_out.values())
            text += (f", leaving out {n} unjudged findings ({per10k(n, words):.1f} per 10,000 words), right or wrong "
                     "unknown, of categories never sampled: " + ", ".join(f"{c} {n}" for c, n in left_out.items()))
        if borrowed:
            text += (", counting the unjudged findings of " + ", ".join(
                f"{c} ({k['categories'][c]['unjudged']})" for c in borrowed) + " at an older model's sample's share")
        alarms.append(text)
    card["stats"] = [s for s in card["stats"] if s["category"].split("/")[-1].split("-")[0] not in ("prose", "manual")]
    card["stats"] += rows
    forms = ""
    if len(sys.argv) > 3:
        text = open(sys.argv[3], encoding="utf-8").read()
        m = re.search(r"label words reported as findings: (\d+)", text)
        pages = re.search(r"^(\d+) pages", text, re.M)
        if not (m and pages):
            fail(f"{sys.argv[3]} is not the output of detect-eval eval")
        forms = (f" On {pages.group(1)} generated form pages (tools/detect-eval, no language hint) "
                 f"{m.group(1)} label words were reported as findings.")
    card["methodology"] = re.sub(r" Real text:.*$", "", card["methodology"]) + (
        " Real text: held-out files of tools/textmodel/realtext.py that no generator here wrote and that training "
        "never saw (Debian's fortunes, fortunes-de, fortunes-es and fortunes-it as prose; the manual pages "
        "installed under /usr/share/man in English, German, French, Spanish and Dutch as technical manuals), read "
        f"on {when} by tools/detect-eval with the shipped model ({real['model']['id']}) loaded as the app loads it "
        "and no language hint. Findings were judged by reading: a finding of the text model is right when it "
        "names a real person, place, organisation or address; a finding of a pattern detector when its text is a "
        "datum of its category as written, real or an example (an e-mail address, a calendar date, an IP or MAC "
        "address, a phone number, an amount of money, a credential's value, an identity number of its kind), so a "
        "version number read as a date, a netmask read as an address or an option name read as a secret is wrong; "
        "a finding that holds part of a name or datum counts as right. Judged were seeded random samples, drawn "
        "in rounds from the findings of the models of the time (each round among the findings no earlier round "
        "held), and findings judged because some model had them, which count as known right or wrong findings but "
        "give no share. The last rounds of tools/textmodel/judged-heldout.tsv (seeds 71 to 76 for the text "
        "model's categories, 77 to 81 for the pattern detectors' categories, each round's header naming its seed, "
        "model and pools) were drawn from this model's own findings that no earlier round held, uniformly among "
        "their distinct texts, per kind of text and category; where such a sample exists its share alone applies "
        "to the findings still unjudged, and the earlier rounds, drawn from older models' findings (seed 67), "
        "count as judged findings only. Rows named category/kind-language give the precision of this model's "
        "findings in every category with findings on that kind of text, the text model's and the pattern "
        "detectors' (e-mail, dates, network addresses, phone numbers, amounts, secrets, identifiers): where all "
        "of them were judged, "
        "exactly; where a sample was drawn from them, stratified (the judged findings as judged, the unjudged ones "
        "at that sample's share); elsewhere that of the findings the older random samples hold; sampleCount is the "
        "number of findings judged where all were, elsewhere the number of this model's findings that the random "
        "samples of all rounds hold; precision -1 "
        "means that the category's findings on that kind of text were neither all judged nor sampled, so its "
        "precision is not known"
        + (f" ({'; '.join(unsampled_rows)})" if unsampled_rows else "")
        + "; recall is -1 because these texts are not labelled through. False alarms per 10,000 words (all "
        "categories), for each kind of text with its word count: the lower bound counts the findings judged "
        "wrong; the estimate counts the judged findings as judged and the others at their category's share of "
        "wrong ones in the sample drawn from this model's findings, or, where the text names it, in an older "
        "model's sample (such a share may lean high, since most findings judged because a model had them are "
        "wrong ones that later models dropped). "
        + "; ".join(alarms) + "." + forms)
    limits = []
    for line in card["knownLimitations"]:
        if line.startswith("All figures come from synthetic text"):
            line = ("The rows by category and language come from synthetic text; on real text (rows by category and "
                    "kind of text) the text model is much less precise: common nouns (German ones above all), "
                    "sentence starts, product and program names are read as names, places and organisations.")
        elif line.startswith("The student model was trained only on synthetic text"):
            line = ("The student model was trained on synthetic text from templates in six languages and on real "
                    "text (the training files of Debian's fortunes and manual pages) used as text without names or "
                    "with generated names put into it; no language is validated on real documents.")
        elif line.startswith("Dates, reference numbers, occupations and amounts are not reported by the text model"):
            line = ("Dates, reference numbers, occupations and amounts are not reported by the text model, and the "
                    "generated benchmark does not measure them; on real text the pattern detectors' findings of "
                    "dates, amounts and numbers are judged (precision only: the texts are not labelled through).")
        elif line.startswith(WEAK_PREFIX):
            continue
        elif line.startswith("The text model does not see line breaks"):
            line = ("The text model does not see line breaks: names are cut at a line end afterwards, but a "
                    "capitalised word starting a line after a name can still be read as a name of its own.")
        limits.append(line)
    address = ("An address from the text model is reported only with a street, square or post box word or a "
               "postcode (it takes in a street type right beside it); a house number beside a street name that has "
               "neither, such as a street named without its type, is not reported as an address.")
    if address not in limits:
        limits.append(address)
    weak = weak_patterns(real["kinds"])
    if weak:
        limits.append(weak)
    card["knownLimitations"] = limits
    with open(card_path, "w", encoding="utf-8") as f:
        json.dump(card, f, indent=2, sort_keys=True, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
