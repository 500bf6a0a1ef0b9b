#!/usr/bin/python3
"""Prints the example mobile and fixed-line numbers of many regions from libphonenumber's
metadata (python-phonenumbers) in E.164 and international form: "form<TAB>region<TAB>number"."""
import phonenumbers
from phonenumbers import PhoneNumberFormat, PhoneNumberType

REGIONS = ["GB", "US", "CA", "NL", "BE", "FR", "DE", "AT", "CH", "IT", "ES", "PT", "IE", "SE", "NO", "DK",
           "FI", "PL", "CZ", "RO", "TR", "RU", "UA", "IL", "AE", "SA", "EG", "IN", "CN", "JP", "KR", "TW",
           "HK", "SG", "MY", "ID", "TH", "VN", "AU", "NZ", "BR", "MX", "AR", "ZA", "NG", "KE"]

for region in REGIONS:
    for kind in (PhoneNumberType.MOBILE, PhoneNumberType.FIXED_LINE):
        number = phonenumbers.example_number_for_type(region, kind)
        if number is None:
            continue
        print("e164\t%s\t%s" % (region, phonenumbers.format_number(number, PhoneNumberFormat.E164)))
        print("international\t%s\t%s" % (region, phonenumbers.format_number(number, PhoneNumberFormat.INTERNATIONAL)))
