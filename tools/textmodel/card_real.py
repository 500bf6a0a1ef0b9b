#!/usr/bin/python3
"""Adds the figures on held-out real text to the model card written by EntityBenchmarkTool.

    /usr/bin/python3 tools/textmodel/card_real.py resources/ModelCard.json REAL.json [FORMS.txt]

REAL.json is what `detect-eval real --json` writes with a judgement file: per kind of text
(prose-en, manual-de, ...) and category the findings and how many of the judged ones were right.
Rows named category/kind give the precision of the judged findings and, as sampleCount, the number
of findings judged; their recall is written as -1 (not measured: the real texts are not labelled
through). FORMS.txt, the output of `detect-eval eval`, adds the count of label words reported on
generated form pages to the methodology.
"""
import json
import re
import sys

MODEL_CATEGORIES = ("personal_name", "location_name", "organisation_name", "postal_address")


def main():
    card_path, real_path = sys.argv[1], sys.argv[2]
    card = json.load(open(card_path, encoding="utf-8"))
    real = json.load(open(real_path, encoding="utf-8"))
    when = card["benchmarkDate"]
    rows, alarms = [], []
    for kind in sorted(real):
        k = real[kind]
        wrong_all = 0.0
        for category, c in sorted(k["categories"].items()):
            judged = c["right"] + c["wrong"]
            if judged:
                # Findings not judged are counted at the judged share of wrong ones.
                wrong_all += c["findings"] * c["wrong"] / judged
            if category not in MODEL_CATEGORIES or not judged:
                continue
            rows.append({"category": f"{category}/{kind}", "recall": -1.0, "precision": c["right"] / judged,
                         "sampleCount": judged, "testedAt": when})
        unjudged = [c for c, v in k["categories"].items()
                    if c in MODEL_CATEGORIES and v["findings"] and not v["right"] + v["wrong"]]
        if unjudged:
            alarms.append(f"{kind} not judged ({sum(v['findings'] for v in k['categories'].values())} findings "
                          f"in {k['words']} words)")
        else:
            alarms.append(f"{kind} {10000.0 * wrong_all / max(1, k['words']):.1f} in {k['words']} words")
    card["stats"] = [s for s in card["stats"] if s["category"].split("/")[-1].split("-")[0] not in ("prose", "manual")]
    card["stats"] += rows
    forms = ""
    if len(sys.argv) > 3:
        text = open(sys.argv[3], encoding="utf-8").read()
        m = re.search(r"label words reported as findings: (\d+)", text)
        pages = re.search(r"^(\d+) pages", text, re.M)
        if m and pages:
            forms = (f" On {pages.group(1)} generated form pages (tools/detect-eval, no language hint) "
                     f"{m.group(1)} label words were reported as findings.")
    card["methodology"] = re.sub(r" Real text:.*$", "", card["methodology"]) + (
        " Real text: held-out files of tools/textmodel/realtext.py that no generator here wrote and that training "
        "never saw (Debian's fortunes, fortunes-de, fortunes-es and fortunes-it as prose; the manual pages "
        "installed under /usr/share/man in English, German, French, Spanish and Dutch as technical manuals), read "
        "by tools/detect-eval with the shipped model loaded as the app loads it and no language hint. Rows named "
        "category/kind-language give the precision of findings judged by reading a seeded random sample of them "
        "(a finding is right when it names a real person, place, organisation or address); sampleCount is the "
        "number judged, and recall is -1 because these texts are not labelled through. Estimated false alarms "
        "per 10,000 words (all categories, unjudged findings counted at the judged share): "
        + "; ".join(alarms) + "." + forms)
    limits = []
    for line in card["knownLimitations"]:
        if line.startswith("All figures come from synthetic text"):
            line = ("The rows by category and language come from synthetic text; on real text (rows by category and "
                    "kind of text) the text model is much less precise: common nouns (German ones above all), "
                    "sentence starts, product and program names are read as names, places and organisations.")
        elif line.startswith("The text model does not see line breaks"):
            line = ("The text model does not see line breaks: names are cut at a line end afterwards, but a "
                    "capitalised word starting a line after a name can still be read as a name of its own.")
        limits.append(line)
    address = ("An address from the text model is reported only with a street, square or post box word or a "
               "postcode (it takes in a street type right beside it); a house number beside a street name that has "
               "neither, such as a street named without its type, is not reported as an address.")
    if address not in limits:
        limits.append(address)
    card["knownLimitations"] = limits
    with open(card_path, "w", encoding="utf-8") as f:
        json.dump(card, f, indent=2, sort_keys=True, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
