#!/usr/bin/python3
"""Adds the figures on held-out real text to the model card written by EntityBenchmarkTool.

    /usr/bin/python3 tools/textmodel/card_real.py resources/ModelCard.json REAL.json [FORMS.txt]

REAL.json is what `detect-eval real --json` writes with the judgement files: per kind of text
(prose-en, manual-de, ...) and category the findings, how many of the judged ones were right and
wrong, and how many of those were judged as part of a random sample. Rows named category/kind give
the precision of the sampled findings and, as sampleCount, their number; their recall is written as
-1 (not measured: the real texts are not labelled through). Findings judged because a model had
them (targeted) are counted as known right or wrong findings but give no share: picking findings by
what a model did skews their share of wrong ones. FORMS.txt, the output of `detect-eval eval`, adds
the count of label words reported on generated form pages to the methodology.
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
        wrong_all, unestimated = 0.0, 0
        for category, c in sorted(k["categories"].items()):
            sampled = c.get("sampledRight", 0) + c.get("sampledWrong", 0)
            # Judged findings are known; the others are counted at the sample's share of wrong ones.
            if not c["unjudged"]:
                wrong_all += c["wrong"]
            elif sampled:
                wrong_all += c["wrong"] + c["unjudged"] * c["sampledWrong"] / sampled
            elif category in MODEL_CATEGORIES:
                unestimated += c["unjudged"]
            if category not in MODEL_CATEGORIES or not sampled:
                continue
            rows.append({"category": f"{category}/{kind}", "recall": -1.0, "precision": c["sampledRight"] / sampled,
                         "sampleCount": sampled, "testedAt": when})
        unsampled = sorted(c for c, v in k["categories"].items() if c in MODEL_CATEGORIES and v["unjudged"]
                           and not v.get("sampledRight", 0) + v.get("sampledWrong", 0))
        alarms.append(f"{kind} {10000.0 * wrong_all / max(1, k['words']):.1f} in {k['words']} words"
                      + (f" (leaving out {unestimated} unjudged findings of {', '.join(unsampled)}, never sampled)"
                         if unsampled else ""))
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
        "number judged in the sample, and recall is -1 because these texts are not labelled through. Estimated "
        "false alarms per 10,000 words (all categories; judged findings as judged, the others counted at the "
        "sample's share): "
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
