// SPDX-License-Identifier: MIT
// The page's own words in German and English.  Messages about lines come
// from the engine, in the language the page passes to it (--lang).
'use strict';

const pageTexts = {
  en: {
    title: 'Convert coordinates',
    claim: 'Gauss-Krueger, UTM and geographic coordinates with the BeTA2007 datum shift. ' +
           'Everything happens in this page: your data never leaves your computer, and the ' +
           'page makes no network request.',
    language: 'Language',
    dataHeading: '1. Data',
    fileLabel: 'Choose a file …', dropHint: 'or drop it here', noFile: 'No file chosen.',
    pasteLabel: '… or paste lines here', pastedName: 'pasted.txt',
    optionsHeading: '2. Systems and options',
    from: 'From', to: 'To', delimiter: 'Separator', automatic: 'automatic',
    semicolon: 'semicolon (;)', comma: 'comma (,)', tab: 'tab', blanks: 'blanks',
    columns: (kind) => (kind === 'geographic' ? 'Columns (longitude, latitude)'
                                              : 'Columns (easting, northing)'),
    columnsHint: 'automatic, e.g. 2,3 or Rechtswert,Hochwert',
    columnsHelp: 'Which columns hold the coordinates: their numbers, counted from 1 (2,3), or with a ' +
                 'header the names in it. Left empty, the page finds them itself.',
    precision: 'Decimals',
    precisionHelp: 'Left empty: 4 decimals for metres (a tenth of a millimetre), 9 for degrees, ' +
                   '5 for the seconds of degrees, minutes and seconds.',
    decimalComma: 'decimal comma (3544876,512)',
    decimalCommaHelp: 'The numbers have a comma before their decimals, as German spreadsheets write ' +
                      'them, and keep it in the output; the columns are then mostly separated by ;.',
    header: 'first line is a header',
    headerHelp: 'The first line names the columns (Punkt;Rechtswert;Hochwert); it is copied ' +
                'unchanged, and its names can choose the columns above.',
    dms: 'geographic output as 9°18\'55.44000"',
    dmsHelp: 'Geographic results in degrees, minutes and seconds instead of decimal degrees ' +
             '(9.3154°). Input in this form is always understood.',
    packed: 'packed DMS (91855.44)',
    packedHelp: 'Packed DMS: degrees, minutes and seconds written as one number, as some surveying ' +
                'programs store them; 91855.44 is 9° 18′ 55.44″. For geographic input and output.',
    // The systems' names are the tool's own English lines; their
    // explanations by family, from the facts page.js gives them.
    systemHelp: {
      gkNatural: () =>
        'Natural strip: each easting begins with the number of its strip (3 for the central ' +
        'meridian 9° E, 4 for 12° E), so one file may mix strips; as the target, each point ' +
        'goes into the strip whose central meridian is nearest.',
      gkStrip: ({ strip, meridian }) =>
        `One strip for every point: strip ${strip}, central meridian ${meridian}° E; its eastings ` +
        `begin with ${strip} (${strip}500000 on the meridian).`,
      utmNatural: () =>
        'Natural zone: each easting begins with the number of its zone (32 for 6° to 12° E, ' +
        '33 for 12° to 18° E), so one file may mix zones; as the target, each point goes ' +
        'into the zone it lies in.',
      utmZone: ({ strip, meridian, west, east, stripInEasting }) =>
        `UTM zone ${strip} (${west}° to ${east}° E, central meridian ${meridian}° E); ` +
        (stripInEasting ? `the easting with the zone number in front (${strip}500000 on the ` +
                          'meridian), as the German cadastre often writes it.'
                        : 'the easting without zone number (500000 on the meridian).'),
      geographic: ({ datum }) =>
        'Geographic coordinates: longitude, then latitude, in degrees (decimal or as ' +
        `9°18'55.44"), on ${{
          DHDN90: 'the old German datum DHDN90, the basis of Gauss-Krueger',
          ETRS89: 'ETRS89, the datum of UTM in Germany',
          WGS84: 'WGS84 as GPS gives them, taken as ETRS89 (today the two differ by about a metre)',
        }[datum]}.`,
    },
    systemCodes: (codes) => ` GIS programs call it ${codes.join(' or ')}.`,
    grid: 'Grid', gridChoose: 'Load another grid file (.gsb) …', gridReset: 'Use BeTA2007 again',
    gridHelp: 'NTv2 is the usual format of the grids (files .gsb) that shift coordinates between ' +
              'the old datum DHDN90 of Gauss-Krueger and ETRS89 of UTM. BeTA2007 covers all of ' +
              'Germany; a state\'s own grid (BWTA2017.gsb in Baden-Württemberg) is more accurate ' +
              'there. The page loads NTv2 files (.gsb) only.',
    gridEmbedded: 'BeTA2007 (built into this page)',
    gridLoaded: (name) => `${name} (loaded from your disk)`,
    gridRefused: (name, why, kept) => `${name} cannot be used: ${why}. ${kept} stays in use.`,
    gridGeoTiff: (name, kept) =>
      `${name} cannot be used: the page takes NTv2 grid files (.gsb) only, since GeoTIFF grids ` +
      `(.tif) need a reader that the page does not carry. Load the grid's .gsb file, or convert ` +
      `with the command-line tool, which reads both. ${kept} stays in use.`,
    fromHeight: 'Heights (from)', toHeight: 'Heights (to)',
    heightName: { '': 'none', '+h': 'ellipsoidal heights on ETRS89 (+h)',
                  '+dhhn2016': 'normal heights DHHN2016 (+dhhn2016)' },
    heightHelp: {
      '': 'No height is converted; a column of heights stays as it is.',
      '+h': 'Ellipsoidal heights h above the GRS80 ellipsoid of ETRS89, as GNSS receivers give ' +
            'them, in metres; the column after the coordinates, or the third of the columns above.',
      '+dhhn2016': 'Normal heights H of DHHN2016, the official heights above sea level in ' +
                   'Germany: H = h − ζ through the quasigeoid GCG2016, in metres.',
      dhdn: 'DHDN90 systems carry no heights here: heights belong to ETRS89 systems.',
    },
    geoid: 'Quasigeoid', geoidChoose: 'Load the quasigeoid (GCG2016.txt, .gtx) …',
    geoidReset: 'Put the quasigeoid away',
    geoidHelp: 'The quasigeoid GCG2016 turns ellipsoidal heights into normal heights DHHN2016. ' +
               'It comes from the Federal Agency for Cartography and Geodesy (BKG) under the ' +
               'licence CC BY 4.0, as the text file GCG2016.txt; the page loads it or a GTX copy ' +
               '(.gtx), not the GeoTIFF one (de_bkg_gcg2016.tif).',
    geoidNone: 'None loaded: heights between +h and +dhhn2016 need it.',
    geoidLoaded: (name) => `${name} (loaded from your disk)`,
    geoidMissing: 'Heights between +h and +dhhn2016 need the quasigeoid GCG2016 of the Federal ' +
                  'Agency for Cartography and Geodesy (BKG), licence CC BY 4.0: download ' +
                  'GCG2016.txt from the BKG, or take a GTX copy (GCG2016.gtx), and load it above.',
    geoidRefused: (name, why, kept) => `${name} cannot be used: ${why}.` + (kept ? ` ${kept} stays in use.` : ''),
    geoidProblem: (code, problem) => ({
      18: 'too little memory', 19: 'the file cannot be opened',
    }[code] || `it is no quasigeoid that the page reads (${problem})`),
    geoidGeoTiff: (name, kept) =>
      `${name} cannot be used: the page takes quasigeoids as BKG's text (GCG2016.txt) or GTX ` +
      `(.gtx) only, since GeoTIFF files (.tif) need a reader that the page does not carry. ` +
      `Load GCG2016.txt, or convert with the command-line tool, which reads all three.` +
      (kept ? ` ${kept} stays in use.` : ''),
    commandLine: 'The same with the command-line tool:',
    commandLineHelp: 'For specialists: typed in a terminal (a command prompt), this line has the ' +
                     'program tolvex do the same conversion, for instance for many files at once. ' +
                     'You do not need it for this page.',
    previewHeading: '3. Preview',
    previewNone: 'Choose a file or paste lines to see how they will be converted.',
    previewLines: (lines, points, failed) =>
      `The first ${lines} ${lines === 1 ? 'line' : 'lines'}: ${points} ${points === 1 ? 'point' : 'points'}` +
      (failed ? `, ${failed} not convertible (marked)` : ', all convertible') + '.',
    line: 'Line', asRead: 'As read', asWritten: 'As it will be written', reason: 'Reason',
    runHeading: '4. Convert', convert: 'Convert', cancel: 'Cancel',
    converting: (percent, points) => `Converting … ${percent} % · ${points} points`,
    placing: 'Placing the points on the map …',
    cancelled: 'Cancelled.',
    allConverted: (points) => `All ${points} points converted.`,
    done: (points, seconds) => `All ${points} points converted in ${seconds} s.`,
    doneFailed: (summary, seconds) => `${summary} (${seconds} s). The failed lines keep * for their coordinates.`,
    nothingChosen: 'Choose a file or paste lines first.',
    tooLarge: (size, limit) => `This file has ${size}; the page takes files up to ${limit}. ` +
              'The command-line tool converts files of any size.',
    engineFailed: (why) => `The conversion stopped: ${why}. The page is ready for the next one.`,
    downloadOutput: (name) => `Download ${name}`,
    downloadSummary: (name) => `Download the summary ${name}`,
    mapHeading: '5. Map', mapTools: 'Map tools', zoomIn: 'Zoom in', zoomOut: 'Zoom out',
    zoomFit: 'Fit to the points',
    legendConverted: 'converted', legendFailed: 'failed', legendCoverage: 'the grid\'s area',
    mapLabel: (marks, failed) => `Map of ${marks} points, ${failed} of them failed, over Germany and its neighbours`,
    mapHelp: 'Hover a point, or focus the map and step through the points with N and P; ' +
             'arrows move, + and − zoom, 0 fits.',
    mapStatus: (marks, failed, unplaced, limit) =>
      `${marks} ${marks === 1 ? 'point' : 'points'} on the map, ${failed} failed` +
      (unplaced ? `; ${unplaced} ${unplaced === '1' ? 'line' : 'lines'} without a place (no numbers there)` : '') +
      (limit ? `; only the first ${limit} points are shown` : '') + '.',
    tipLine: (line) => `Line ${line}`,
    aboutHeading: 'About this page',
    limits: (size, marks) => `Limits: files up to ${size}; the map shows up to ${marks} points. ` +
            'A larger file is refused with a message: the command-line tool converts files of any size.',
    apiNote: 'For tests and pages that embed this one:',
    apiNoteEnd: 'returns a promise of the output and the summary (see the README).',
    gridSource: 'Grid:',
    gridAttribution: 'BeTA2007 (BETA2007.gsb, NTv2), the datum shift DHDN90 → ETRS89 of the ' +
                     'Working Committee of the Surveying Authorities of the States of Germany (AdV), ' +
                     'distributed by the Federal Agency for Cartography and Geodesy (BKG); ' +
                     'free redistribution is allowed and welcome. Copy from the Debian package proj-data.',
    outlineSource: 'Map outlines: Natural Earth (public domain), prepared as the npm package ' +
                   'world-atlas (Copyright 2013-2019 Michael Bostock, ISC licence).',
    summaryFile: 'Summary of the conversion', summaryInput: 'Input', summaryOutput: 'Output',
    summaryCommand: 'Command line', summaryPoints: 'Points', summaryFailed: 'not converted',
    summaryMessages: 'Messages', summaryName: 'summary', bytes: 'bytes',
  },
  de: {
    title: 'Koordinaten umrechnen',
    claim: 'Gauß-Krüger, UTM und geographische Koordinaten mit dem Datumsübergang BeTA2007. ' +
           'Alles geschieht in dieser Seite: Ihre Daten verlassen den Rechner nicht, und die ' +
           'Seite stellt keine Anfrage ins Netz.',
    language: 'Sprache',
    dataHeading: '1. Daten',
    fileLabel: 'Datei wählen …', dropHint: 'oder hierher ziehen', noFile: 'Keine Datei gewählt.',
    pasteLabel: '… oder Zeilen hier einfügen', pastedName: 'zeilen.txt',
    optionsHeading: '2. Systeme und Optionen',
    from: 'Von', to: 'Nach', delimiter: 'Trennzeichen', automatic: 'automatisch',
    semicolon: 'Semikolon (;)', comma: 'Komma (,)', tab: 'Tabulator', blanks: 'Leerzeichen',
    columns: (kind) => ({ gk: 'Spalten (Rechtswert, Hochwert)', utm: 'Spalten (Ostwert, Nordwert)',
                          geographic: 'Spalten (Länge, Breite)' }[kind]),
    columnsHint: 'automatisch, z. B. 2,3 oder Rechtswert,Hochwert',
    columnsHelp: 'Welche Spalten die Koordinaten enthalten: ihre Nummern, von 1 an gezählt (2,3), ' +
                 'oder mit Kopfzeile die Namen darin. Leer gelassen, findet die Seite sie selbst.',
    precision: 'Nachkommastellen',
    precisionHelp: 'Leer gelassen: 4 Nachkommastellen bei Metern (Zehntelmillimeter), 9 bei Grad, ' +
                   '5 bei den Sekunden von Grad, Minuten und Sekunden.',
    decimalComma: 'Dezimalkomma (3544876,512)',
    decimalCommaHelp: 'Die Zahlen haben ein Komma vor den Nachkommastellen, wie deutsche ' +
                      'Tabellenprogramme sie schreiben, und behalten es in der Ausgabe; die Spalten ' +
                      'trennt dann meist ein Semikolon.',
    header: 'erste Zeile ist eine Kopfzeile',
    headerHelp: 'Die erste Zeile nennt die Spalten (Punkt;Rechtswert;Hochwert); sie wird unverändert ' +
                'übernommen, und ihre Namen können oben die Spalten wählen.',
    dms: 'geographische Ausgabe als 9°18\'55.44000"',
    dmsHelp: 'Geographische Ergebnisse in Grad, Minuten und Sekunden statt in Dezimalgrad ' +
             '(9,3154°). Eingaben in dieser Form werden immer verstanden.',
    packed: 'Grad, Minuten, Sekunden gepackt (91855.44)',
    packedHelp: 'Gepackt: Grad, Minuten und Sekunden als eine einzige Zahl, wie manche ' +
                'Vermessungsprogramme sie speichern; 91855.44 ist 9° 18′ 55,44″. Für geographische ' +
                'Ein- und Ausgabe.',
    systemName: {
      gkNatural: () => 'Gauß-Krüger im DHDN90, Meridianstreifen nach der Kennziffer im Rechtswert',
      gkStrip: ({ strip, meridian }) =>
        `Gauß-Krüger im DHDN90, Meridianstreifen ${strip} (Mittelmeridian ${meridian}° Ost)`,
      utmNatural: () => 'UTM im ETRS89, Zone nach der Zonennummer im Ostwert',
      utmZone: ({ strip, stripInEasting }) =>
        `UTM-Zone ${strip} im ETRS89, Ostwert ` +
        (stripInEasting ? `mit Zonennummer (${strip}xxxxxx)` : 'ohne Zonennummer'),
      geographic: ({ datum }) =>
        `geographische Koordinaten im ${datum}${datum === 'WGS84' ? ' (wie ETRS89 behandelt)' : ''}` +
        ': Länge, Breite in Grad',
    },
    systemHelp: {
      gkNatural: () =>
        'Meridianstreifen nach Kennziffer: jeder Rechtswert beginnt mit der Nummer seines ' +
        'Streifens (3 für den Mittelmeridian 9° Ost, 4 für 12° Ost), eine Datei darf also ' +
        'Streifen mischen; als Ziel kommt jeder Punkt in den Streifen mit dem nächsten ' +
        'Mittelmeridian.',
      gkStrip: ({ strip, meridian }) =>
        `Ein Streifen für alle Punkte: Meridianstreifen ${strip}, Mittelmeridian ${meridian}° Ost; ` +
        `die Rechtswerte beginnen mit der Kennziffer ${strip} (${strip}500000 auf dem ` +
        'Mittelmeridian).',
      utmNatural: () =>
        'Zone nach Zonennummer: jeder Ostwert beginnt mit der Nummer seiner UTM-Zone (32 für ' +
        '6° bis 12° Ost, 33 für 12° bis 18° Ost), eine Datei darf also Zonen mischen; als ' +
        'Ziel kommt jeder Punkt in die Zone, in der er liegt.',
      utmZone: ({ strip, meridian, west, east, stripInEasting }) =>
        `UTM-Zone ${strip} (${west}° bis ${east}° Ost, Mittelmeridian ${meridian}° Ost); ` +
        (stripInEasting ? `Ostwert mit vorangestellter Zonennummer (${strip}500000 auf dem ` +
                          'Mittelmeridian), wie im Liegenschaftskataster üblich.'
                        : 'Ostwert ohne Zonennummer (500000 auf dem Mittelmeridian).'),
      geographic: ({ datum }) =>
        'Geographische Koordinaten: erst Länge, dann Breite, in Grad (dezimal oder als ' +
        `9°18'55.44"), ${{
          DHDN90: 'im alten deutschen Bezugssystem DHDN90, der Grundlage von Gauß-Krüger',
          ETRS89: 'im ETRS89, dem Bezugssystem von UTM in Deutschland',
          WGS84: 'im WGS84, wie GPS sie liefert, als ETRS89 behandelt (beide unterscheiden sich ' +
                 'heute um etwa einen Meter)',
        }[datum]}.`,
    },
    systemCodes: (codes) => ` In GIS-Programmen: ${codes.join(' oder ')}.`,
    grid: 'Transformationsgitter', gridChoose: 'Andere Gitterdatei (.gsb) laden …',
    gridReset: 'Wieder BeTA2007 verwenden',
    gridHelp: 'NTv2 ist das übliche Format der Gitterdateien (Endung .gsb), mit denen Koordinaten ' +
              'zwischen dem alten Bezugssystem DHDN90 von Gauß-Krüger und ETRS89 von UTM ' +
              'verschoben werden. BeTA2007 gilt für ganz Deutschland; das Gitter eines Landes ' +
              '(BWTA2017.gsb in Baden-Württemberg) ist dort genauer. Die Seite lädt nur ' +
              'NTv2-Dateien (.gsb).',
    gridEmbedded: 'BeTA2007 (in diese Seite eingebaut)',
    gridLoaded: (name) => `${name} (von Ihrem Rechner geladen)`,
    gridRefused: (name, why, kept) => `${name} ist nicht verwendbar: ${why}. Es bleibt bei ${kept}.`,
    gridGeoTiff: (name, kept) =>
      `${name} ist nicht verwendbar: Die Seite nimmt nur NTv2-Gitterdateien (.gsb), denn ` +
      `GeoTIFF-Gitter (.tif) brauchen ein Lesemodul, das die Seite nicht mitbringt. Laden Sie die ` +
      `.gsb-Datei des Gitters, oder rechnen Sie mit dem Kommandozeilenprogramm um, das beide ` +
      `liest. Es bleibt bei ${kept}.`,
    fromHeight: 'Höhen (von)', toHeight: 'Höhen (nach)',
    heightName: { '': 'keine', '+h': 'ellipsoidische Höhen im ETRS89 (+h)',
                  '+dhhn2016': 'Normalhöhen DHHN2016 (+dhhn2016)' },
    heightHelp: {
      '': 'Keine Höhe wird umgerechnet; eine Spalte mit Höhen bleibt, wie sie ist.',
      '+h': 'Ellipsoidische Höhen h über dem Ellipsoid GRS80 des ETRS89, wie GNSS-Empfänger sie ' +
            'liefern, in Metern; die Spalte nach den Koordinaten oder die dritte der Spalten oben.',
      '+dhhn2016': 'Normalhöhen H im DHHN2016, die amtlichen Höhen über Normalhöhennull in ' +
                   'Deutschland: H = h − ζ über das Quasigeoid GCG2016, in Metern.',
      dhdn: 'Systeme im DHDN90 tragen hier keine Höhen: Höhen gehören zu Systemen im ETRS89.',
    },
    geoid: 'Quasigeoid', geoidChoose: 'Quasigeoid laden (GCG2016.txt, .gtx) …',
    geoidReset: 'Quasigeoid ablegen',
    geoidHelp: 'Das Quasigeoid GCG2016 macht aus ellipsoidischen Höhen Normalhöhen im DHHN2016. ' +
               'Es stammt vom Bundesamt für Kartographie und Geodäsie (BKG) unter der Lizenz ' +
               'CC BY 4.0, als Textdatei GCG2016.txt; die Seite lädt sie oder eine GTX-Kopie ' +
               '(.gtx), nicht die GeoTIFF-Datei (de_bkg_gcg2016.tif).',
    geoidNone: 'Keines geladen: Höhen zwischen +h und +dhhn2016 brauchen es.',
    geoidLoaded: (name) => `${name} (von Ihrem Rechner geladen)`,
    geoidMissing: 'Höhen zwischen +h und +dhhn2016 brauchen das Quasigeoid GCG2016 des Bundesamts ' +
                  'für Kartographie und Geodäsie (BKG), Lizenz CC BY 4.0: Laden Sie GCG2016.txt ' +
                  'beim BKG herunter, oder nehmen Sie eine GTX-Kopie (GCG2016.gtx), und laden Sie ' +
                  'sie oben in die Seite.',
    geoidRefused: (name, why, kept) => `${name} ist nicht verwendbar: ${why}.` + (kept ? ` Es bleibt bei ${kept}.` : ''),
    geoidProblem: (code, problem) => ({
      18: 'zu wenig Arbeitsspeicher', 19: 'die Datei lässt sich nicht öffnen',
    }[code] || 'sie ist kein Quasigeoid, das die Seite liest (GTX oder Text des BKG)'),
    geoidGeoTiff: (name, kept) =>
      `${name} ist nicht verwendbar: Die Seite nimmt Quasigeoide nur als Text des BKG ` +
      `(GCG2016.txt) oder GTX (.gtx), denn GeoTIFF-Dateien (.tif) brauchen ein Lesemodul, das ` +
      `die Seite nicht mitbringt. Laden Sie GCG2016.txt, oder rechnen Sie mit dem ` +
      `Kommandozeilenprogramm um, das alle drei liest.` + (kept ? ` Es bleibt bei ${kept}.` : ''),
    commandLine: 'Dasselbe mit dem Kommandozeilenprogramm:',
    commandLineHelp: 'Für Fachleute: In einer Eingabeaufforderung eingegeben, lässt diese Zeile das ' +
                     'Programm tolvex dieselbe Umrechnung machen, etwa für viele Dateien auf ' +
                     'einmal. Für diese Seite brauchen Sie sie nicht.',
    previewHeading: '3. Vorschau',
    previewNone: 'Wählen Sie eine Datei oder fügen Sie Zeilen ein, um zu sehen, wie sie umgerechnet werden.',
    previewLines: (lines, points, failed) =>
      `Die ersten ${lines} ${lines === 1 ? 'Zeile' : 'Zeilen'}: ${points} ${points === 1 ? 'Punkt' : 'Punkte'}` +
      (failed ? `, davon ${failed} nicht umrechenbar (markiert)` : ', alle umrechenbar') + '.',
    line: 'Zeile', asRead: 'Gelesen', asWritten: 'So wird geschrieben', reason: 'Grund',
    runHeading: '4. Umrechnen', convert: 'Umrechnen', cancel: 'Abbrechen',
    converting: (percent, points) => `Umrechnung … ${percent} % · ${points} Punkte`,
    placing: 'Die Punkte werden auf die Karte gesetzt …',
    cancelled: 'Abgebrochen.',
    allConverted: (points) => `Alle ${points} Punkte umgerechnet.`,
    done: (points, seconds) => `Alle ${points} Punkte in ${seconds} s umgerechnet.`,
    doneFailed: (summary, seconds) => `${summary} (${seconds} s). Die fehlerhaften Zeilen behalten * statt ihrer Koordinaten.`,
    nothingChosen: 'Bitte zuerst eine Datei wählen oder Zeilen einfügen.',
    tooLarge: (size, limit) => `Diese Datei hat ${size}; die Seite nimmt Dateien bis ${limit}. ` +
              'Das Kommandozeilenprogramm rechnet Dateien jeder Größe um.',
    engineFailed: (why) => `Die Umrechnung brach ab: ${why}. Die Seite ist für die nächste bereit.`,
    downloadOutput: (name) => `${name} herunterladen`,
    downloadSummary: (name) => `Zusammenfassung ${name} herunterladen`,
    mapHeading: '5. Karte', mapTools: 'Kartenwerkzeuge', zoomIn: 'Vergrößern',
    zoomOut: 'Verkleinern', zoomFit: 'Auf die Punkte einpassen',
    legendConverted: 'umgerechnet', legendFailed: 'fehlgeschlagen', legendCoverage: 'Bereich des Gitters',
    mapLabel: (marks, failed) => `Karte mit ${marks} Punkten, davon ${failed} fehlgeschlagen, über Deutschland und seinen Nachbarn`,
    mapHelp: 'Zeigen Sie auf einen Punkt, oder gehen Sie in der Karte mit N und P von Punkt zu Punkt; ' +
             'Pfeiltasten verschieben, + und − zoomen, 0 passt ein.',
    mapStatus: (marks, failed, unplaced, limit) =>
      `${marks} ${marks === 1 ? 'Punkt' : 'Punkte'} auf der Karte, ${failed} fehlgeschlagen` +
      (unplaced ? `; ${unplaced} ${unplaced === '1' ? 'Zeile' : 'Zeilen'} ohne Ort (dort stehen keine Zahlen)` : '') +
      (limit ? `; nur die ersten ${limit} Punkte sind gezeigt` : '') + '.',
    tipLine: (line) => `Zeile ${line}`,
    aboutHeading: 'Über diese Seite',
    limits: (size, marks) => `Grenzen: Dateien bis ${size}; die Karte zeigt bis zu ${marks} Punkte. ` +
            'Eine größere Datei wird mit einer Meldung abgelehnt: das Kommandozeilenprogramm rechnet Dateien jeder Größe um.',
    apiNote: 'Für Tests und Seiten, die diese einbetten:',
    apiNoteEnd: 'liefert die Ausgabe und die Zusammenfassung (beschrieben im README).',
    gridSource: 'Gitter:',
    gridAttribution: 'BeTA2007 (BETA2007.gsb, NTv2), der Datumsübergang DHDN90 → ETRS89 der ' +
                     'Arbeitsgemeinschaft der Vermessungsverwaltungen der Länder (AdV), ' +
                     'bereitgestellt vom Bundesamt für Kartographie und Geodäsie (BKG); ' +
                     'freie Weitergabe ist erlaubt und erwünscht. Kopie aus dem Debian-Paket proj-data.',
    outlineSource: 'Kartenumrisse: Natural Earth (gemeinfrei), aufbereitet als npm-Paket ' +
                   'world-atlas (Copyright 2013-2019 Michael Bostock, ISC-Lizenz).',
    summaryFile: 'Zusammenfassung der Umrechnung', summaryInput: 'Eingabe', summaryOutput: 'Ausgabe',
    summaryCommand: 'Befehlszeile', summaryPoints: 'Punkte', summaryFailed: 'nicht umgerechnet',
    summaryMessages: 'Meldungen', summaryName: 'zusammenfassung', bytes: 'Byte',
  },
};

// Sets every element's text (data-text), placeholder (data-placeholder)
// and accessible name (data-label) in `language`.
function applyPageTexts(language, values) {
  const texts = pageTexts[language];
  const text = (key) => {
    const entry = texts[key];
    return typeof entry === 'function' ? entry(...(values[key] || [])) : entry;
  };
  document.documentElement.lang = language;
  for (const element of document.querySelectorAll('[data-text]'))
    element.textContent = text(element.dataset.text);
  for (const element of document.querySelectorAll('[data-placeholder]'))
    element.placeholder = text(element.dataset.placeholder);
  for (const element of document.querySelectorAll('[data-label]'))
    element.setAttribute('aria-label', text(element.dataset.label));
  return texts;
}
