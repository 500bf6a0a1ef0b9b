"""Benchmark-only templates (never used for training): sentences without labels as well as forms."""
TEMPLATES = {
    "en": ["She met {P} in {L}.", "Applicant: {P}", "Correspondence was sent to {P} at {A}.",
           "{P} and {P} attended the hearing for {O}.", "The report by {P} was received in {L}."],
    "nl": ["Zij sprak {P} in {L}.", "Aanvrager: {P}", "De brief is verzonden aan {P} op {A}.",
           "{P} en {P} waren aanwezig namens {O}.", "Het rapport van {P} kwam binnen in {L}."],
    "de": ["Sie sprach mit {P} in {L}.", "Antragsteller: {P}", "Das Schreiben ging an {P}, {A}.",
           "{P} und {P} erschienen für {O}.", "Der Bericht von {P} ging in {L} ein."],
    "fr": ["Elle a parlé avec {P} à {L}.", "Demandeur : {P}", "Le courrier a été adressé à {P}, {A}.",
           "{P} et {P} représentaient {O}.", "Le rapport de {P} a été reçu à {L}."],
    "es": ["Habló con {P} en {L}.", "Solicitante: {P}", "La carta se envió a {P}, {A}.",
           "{P} y {P} asistieron en nombre de {O}.", "El informe de {P} llegó a {L}."],
    "it": ["Ha parlato con {P} a {L}.", "Richiedente: {P}", "La lettera è stata inviata a {P}, {A}.",
           "{P} e {P} erano presenti per {O}.", "La relazione di {P} è arrivata a {L}."],
}
