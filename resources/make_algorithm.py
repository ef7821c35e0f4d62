#!/usr/bin/python3
"""Writes the embedded algorithm text (version 13) of Pellaro.

The text holds two algorithms: the engine root "Pellaro" and the nested three-band limiter
"Oru Classic Multiband". Layout: the version line "V|13", then the document element `Oru4`
holding the two ALGO elements flush left, their contents indented by two spaces per level,
attributes in a fixed order, empty elements closed with "/>", lines ending in a single LF and
every decimal written as the 20-significant-digit expansion of a 32-bit float.

Usage: make_algorithm.py OUTPUT          writes the text
       make_algorithm.py --check FILE    exits 1 when FILE differs from the text
"""

import struct
import sys


def num(v):
    """A decimal as the writer prints it: the 32-bit float nearest to v (a number, or a decimal
    text for values that are not short decimals) to 20 significant digits."""
    f = struct.unpack("f", struct.pack("f", float(v)))[0]
    return "%.20g" % f


def esc(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;")
            .replace("<", "&lt;").replace(">", "&gt;"))


class Element:
    def __init__(self, tag, attrs=(), children=None):
        self.tag = tag
        self.attrs = list(attrs)
        self.children = children if children is not None else []

    def add(self, child):
        self.children.append(child)
        return child

    def write(self, out, depth):
        line = "  " * depth + "<" + self.tag
        for name, value in self.attrs:
            line += ' %s="%s"' % (name, esc(str(value)))
        if not self.children:
            out.append(line + "/>")
            return
        out.append(line + ">")
        for child in self.children:
            child.write(out, depth + 1)
        out.append("  " * depth + "</" + self.tag + ">")


def param(name, val, lo, hi, curve, visible, ch, cc):
    return Element("PARAM", [("name", name), ("val", num(val)), ("min", num(lo)), ("max", num(hi)),
                             ("smooth", 0), ("sfactor", num(1)), ("curve", curve), ("chaos", 1),
                             ("visible", visible), ("cc", cc), ("ch", ch), ("nrpn", -1)])


def pin(kind, name):
    return Element(kind, [("name", name), ("visible", 0)])


def module(name, dsp_id, x, y, params, pins, cmname=None):
    attrs = [("name", name), ("id", dsp_id), ("x", x), ("y", y)]
    if cmname is not None:
        attrs.append(("cmname", cmname))
    m = Element("MODULE", attrs)
    for p in params:
        m.add(param(*p))
    for kind, names in pins:
        for n in names:
            m.add(pin(kind, n))
    return m


def stereox(src, srcname, dest, destname):
    return Element("STEREOX", [("srcname", srcname), ("src", src), ("destname", destname),
                               ("dest", dest)])


def pub_param(name, x, y, gfile, showname, showval, ctltype):
    return Element("PUB-PARAM", [("name", name), ("x", x), ("y", y), ("gfile", gfile),
                                 ("showname", showname), ("showval", showval),
                                 ("ctltype", ctltype)])


def paramvis(name, onp1, onp2):
    return Element("PARAMVIS", [("name", name), ("onp1", onp1), ("onp2", onp2)])


def tvparam(name, intextview):
    return Element("TVPARAM", [("name", name), ("intextview", intextview)])


def textview(visible, x, y, onp1, onp2, gfile, entries):
    tv = Element("TEXTVIEW", [("visible", visible), ("x", x), ("y", y), ("onp1", onp1),
                              ("onp2", onp2), ("gfile", gfile)])
    for name, intextview in entries:
        tv.add(tvparam(name, intextview))
    return tv


def bg(w, h, mainpage, presetpage):
    return Element("BG", [("w", w), ("h", h), ("mainpage", mainpage), ("presetpage", presetpage)])


STEREO_END = [("IS", ["St In"]), ("OS", ["St Out"])]
STEREO_IO = [("IS", ["In"]), ("OS", ["Out"])]
ANY = -51

# Preset controller: name, val, min, max, visible, ch, cc (curve 0).
PRESET_CONTROL = [
    ("Bank", 0, 0, 1, 1, 0, -1), ("Preset", 0, 0, 1, 1, 0, -1), ("Desc", 0, 0, 1, 0, ANY, -1),
    ("PresetUp", 0, 0, 1, 1, 0, -1), ("PresetDown", 0, 0, 1, 1, 0, -1),
    ("Now", 0, 0, 1, 0, ANY, -1), ("Next", 0, 0, 1, 0, ANY, -1), ("AutoPlay", 0, 0, 1, 0, ANY, -1),
    ("AutoTimeSec", 1, 1, 1800, 0, ANY, -1), ("ShowPresetPage", 0, 0, 1, 1, 0, -1),
    ("BankUp", 0, 0, 1, 1, 0, -1), ("BankDown", 0, 0, 1, 1, 0, -1),
    ("NewPreset", 0, 0, 1, 1, 0, -1), ("DeletePreset", 0, 0, 1, 1, 0, -1),
    ("EditPreset", 0, 0, 1, 1, 0, -1), ("NewBank", 0, 0, 1, 1, 0, -1),
    ("DeleteBank", 0, 0, 1, 1, 0, -1), ("EditBank", 0, 0, 1, 1, 0, -1),
    ("SortMode", 0, 0, 1, 0, 0, -1), ("Autoplay Bank", 0, 0, 1, 1, 0, -1),
    ("OverwrtPst", 0, 0, 1, 1, 0, -1), ("AutoTime", 0, 0, 60, 0, ANY, -1),
    ("DeleteEnable", 0, 0, 1, 0, 97, -1),
]

# Global fade: name, val, min, max, curve, visible, ch (cc -1).
GLOBAL_FADE = [
    ("Grand Master", 1, 0, 1, 0, 1, 0), ("Fade In", "2.0699999332427978516", 0, 30, 1, 0, ANY),
    ("Crossfade", 0, 0, 30, 1, 1, ANY), ("Type", 0, 0, 1, 0, 1, 0), ("Amount", 0.5, 0, 1, 0, 1, 0),
    ("Offset", 0, 0, 1, 0, 1, 0), ("Speed", "0.35714301466941833496", 0, 1, 0, 1, 0), ("Shape", 0.5, 0, 1, 0, 1, 0),
    ("Band", 0, 0, 1, 0, 1, 0), ("Level", 0, 0, 5, 0, 1, 0), ("Attack", 1, 0, 10, 0, 1, 0),
    ("Release", "49.987499237060546875", 0, 250, 0, 1, 0), ("Dir", 0, 0, 1, 0, 1, 0), ("Invert", 0, 0, 1, 0, 1, 0),
    ("Autoplay Bank", "0.2272730022668838501", 0, 1, 0, 0, ANY), ("ModTime", 0, 0, 60, 0, 0, ANY),
    ("Enabled", 0, 0, 1, 0, 1, ANY),
]

# Published layout of the root: name, x, y, gfile, showname, showval, ctltype, onp1, onp2,
# intextview. The 512 channel faders stand between "OverwrtPst" and "DmxNextPage".
KNOB = "LUMOR\\knob-075.png"
ROOT_LAYOUT_HEAD = [
    ("X Value", 16, 473, "LUMOR\\xy-001.png", 0, 0, 0, 1, 0, 0),
    ("Bank", 44, 146, "knob-075.png", 1, 1, 0, 0, 1, 1),
    ("Preset", 375, 147, "knob-075.png", 1, 1, 0, 0, 1, 1),
    ("PresetUp", 631, 108, "LUMOR\\button-up-002.png", 0, 0, 3, 0, 1, 0),
    ("PresetDown", 585, 108, "LUMOR\\button-down-002.png", 0, 0, 3, 0, 1, 0),
    ("ShowPresetPage", 188, 26, "LUMOR\\button-preset-manager-002.png", 0, 0, 4, 1, 1, 0),
    ("BankUp", 303, 108, "LUMOR\\button-up-002.png", 0, 0, 3, 0, 1, 0),
    ("BankDown", 257, 108, "LUMOR\\button-down-002.png", 0, 0, 3, 0, 1, 0),
    ("NewPreset", 369, 526, "LUMOR\\button-new-002.png", 0, 0, 8, 0, 1, 0),
    ("DeletePreset", 550, 526, "LUMOR\\button-delete-002.png", 0, 0, 7, 0, 1, 0),
    ("EditPreset", 428, 526, "LUMOR\\button-rename-002.png", 0, 0, 8, 0, 1, 0),
    ("NewBank", 37, 526, "LUMOR\\button-new-002.png", 0, 0, 8, 0, 1, 0),
    ("DeleteBank", 153, 526, "LUMOR\\button-delete-002.png", 0, 0, 7, 0, 1, 0),
    ("EditBank", 95, 526, "LUMOR\\button-rename-002.png", 0, 0, 8, 0, 1, 0),
    ("SortMode", -1000, -1000, "LUMOR\\button-sort-002.png", 0, 0, 4, 0, 1, 0),
    ("Autoplay Bank", 693, 463, KNOB, 0, 1, 0, 0, 1, 0),
    ("OverwrtPst", 487, 526, "LUMOR\\button-overwrite-002.png", 0, 0, 7, 0, 1, 0),
]
ROOT_LAYOUT_TAIL = [
    ("DmxNextPage", 716, 26, "LUMOR\\button-right-002.png", 0, 0, 3, 1, 0, 0),
    ("DmxPrevPage", 678, 26, "LUMOR\\button-left-002.png", 0, 0, 3, 1, 0, 0),
    ("Master Speed", 661, 504, KNOB, 0, 1, 0, 1, 0, 0),
    ("MasterTempo", 693, 374, KNOB, 0, 1, 0, 0, 1, 0),
    ("Macros", 290, 26, "LUMOR\\button-macros-002.png", 0, 0, 3, 1, 1, 0),
    ("Grand Master", 702, 504, KNOB, 0, 1, 0, 1, 0, 0),
    ("Crossfade", 693, 176, KNOB, 0, 1, 0, 0, 1, 0),
    ("Type", 441, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Amount", 482, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Offset", 523, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Speed", 564, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Shape", 605, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Band", 265, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Level", 224, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Attack", 306, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Release", 347, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Dir", 388, 504, KNOB, 0, 1, 0, 1, 0, 1),
    ("Invert", 171, 504, KNOB, 0, 1, 4, 1, 0, 0),
    ("Enabled", 130, 504, KNOB, 0, 1, 4, 1, 0, 0),
]


def channel_layout(n):
    """Fader of channel n: 32 positions in two rows of 16, repeated for every 32 channels."""
    i = (n - 1) % 32
    return (str(n), 22 + 46 * (i % 16), 92 if i < 16 else 286, "LUMOR\\slider-091.png",
            1, 1, 0, 1, 0, 1)


def universe_params():
    params = []
    for n in range(1, 513):
        val = "0.001952999969944357872" if 81 <= n <= 96 else 0
        cc = {4: -76, 5: 108, 9: 108, 17: 5}.get(n, -1)
        params.append((str(n), val, 0, 1, 0, 1, 0, cc))
    params += [
        ("Page", 1, 1, 16, 0, 0, ANY, -1),
        ("DmxNextPage", 0, 0, 1, 0, 1, 0, -1),
        ("DmxPrevPage", 0, 0, 1, 0, 1, 0, -1),
        ("Master Speed", "1.0416699647903442383", 0.25, 4, 1, 1, 0, -1),
        ("MasterTempo", 120, 60, 300, 0, 1, 1, -1),
        ("Macros", 0, 0, 1, 0, 1, ANY, -1),
    ]
    return params


def root_algorithm():
    algo = Element("ALGO", [("name", "Pellaro"), ("desc", "")])
    modules = [
        module("Audio In", 0, 89, 6410, [("IsInput", 1, 0, 1, 0, 0, ANY, -1)], STEREO_END),
        module("Audio Out", 1, 293, 6404, [("IsInput", 0, 0, 1, 0, 0, ANY, -1)], STEREO_END),
        module("X-Y Control", 11005, 168, 31,
               [("X Value", 0, 0, 1, 0, 1, 0, -1), ("Y Value", 0, 0, 1, 0, 0, ANY, -1)], []),
        module("Preset Controller", 11001, 296, 30,
               [(n, v, lo, hi, 0, vis, ch, cc) for n, v, lo, hi, vis, ch, cc in PRESET_CONTROL], []),
        module("DMX Univ", 11006, 447, 29, universe_params(), STEREO_IO),
        module("Global Fade", 11002, 37, 30,
               [(n, v, lo, hi, c, vis, ch, -1) for n, v, lo, hi, c, vis, ch in GLOBAL_FADE], []),
        module("Vol Stereo", 3, 75, 6548, [("Volume", "9.5367431640625e-07", -30, 30, 0, 0, 80, -1)],
               STEREO_IO),
        module("Oru Classic Multiband", 20002, 221, 6539,
               [("Ceiling", 0, -12, 0, 0, 0, -1, -1), ("F1", 214.25, 50, 500, 1, 0, -1, -1),
                ("F2", 2396.75, 500, 12000, 1, 0, -1, -1)],
               STEREO_END, cmname="Oru Classic Multiband"),
    ]
    for m in modules:
        algo.add(m)
    for conn in [(0, "St Out", 6, "In"), (6, "Out", 7, "St In"), (7, "St Out", 4, "In"),
                 (7, "St Out", 1, "St In")]:
        algo.add(stereox(*conn))

    layout = ROOT_LAYOUT_HEAD + [channel_layout(n) for n in range(1, 513)] + ROOT_LAYOUT_TAIL
    for row in layout:
        algo.add(pub_param(*row[:7]))
    algo.add(bg(765, 596, "LUMOR\\bg.jpg", "LUMOR\\bg2.jpg"))
    for row in layout:
        algo.add(paramvis(row[0], row[7], row[8]))
    algo.add(textview(1, 357, 22, 1, 1, "LUMOR\\remote.png", [(row[0], row[9]) for row in layout]))
    return algo


def limiter(x, y, threshold, release):
    """threshold: (name, min, visible) of the limiter's first parameter."""
    name, lo, visible = threshold
    return module("Limiter", 10, x, y,
                  [(name, 0, lo, 0, 0, visible, -1, -1),
                   ("Release", release, 0.5, 500, 0, 0, -1, -1),
                   ("Lookahead", 3, 0.5, 10, 0, 0, -1, -1),
                   ("AutoGain", 0, 0, 1, 0, 0, -1, -1)],
                  [("IS", ["In"]), ("OM", ["Gain"]), ("OS", ["Out"])])


MULTIBAND_DESC = ("Three-band loudness maximiser: a crossover splits the signal into low, mid and "
                  "high bands, each band passes its own look-ahead limiter, and one final limiter "
                  "keeps the sum below the ceiling.")

# Factory presets: name, then Ceiling, F1, F2, Release, Attack, Low, Mid, High.
FACTORY_PRESETS = [
    ("Reset", 0, 1000, 5789.25, "100.30100250244140625", 3, 0, 0, 0),
    ("3dB boost", 0, 214.25, 4006.75, 50, 0.5, 3, 3, 3),
    ("Mid boost", 0, 500, 5789.25, 50, 3, 0, 6, 0),
    ("Loudness", 0, 500, 3794.25, 100, 3, "9.1499996185302734375", 0, "9.1499996185302734375"),
    ("12dB boost", 0, 500, 3794.25, 150, 3, "12.0149993896484375", 12, 12),
]
FACTORY_NAMES = ["Ceiling", "F1", "F2", "Release", "Attack", "Low", "Mid", "High"]


def multiband_algorithm():
    algo = Element("ALGO", [("name", "Oru Classic Multiband"), ("desc", MULTIBAND_DESC)])
    modules = [
        module("Input", 0, 23, 414, [("IsInput", 1, 0, 1, 0, 0, -1, -1)], STEREO_END),
        module("Output", 1, 685, 373, [("IsInput", 0, 0, 1, 0, 0, -1, -1)], STEREO_END),
        limiter(330, 150, ("Thresh-M", -30, 0), 150),
        limiter(330, 270, ("Thresh-H", -30, 0), 100),
        limiter(330, 30, ("Thresh-L", -30, 0), 200),
        limiter(528, 356, ("Ceiling", -12, 1), 150),
        module("3-way", 39, 162, 174,
               [("F1", 214.25, 50, 500, 1, 1, -1, -1), ("F2", 2396.75, 500, 12000, 1, 1, -1, -1)],
               [("IS", ["In"]), ("OS", ["Out L", "Out M", "Out H"])]),
        module("Mixer", 30, 497, 214, [], [("IS", ["In 1", "In 2", "In 3"]), ("OS", ["Out"])]),
    ]
    for m in modules:
        algo.add(m)
    for conn in [(0, "St Out", 6, "In"), (2, "Out", 7, "In 2"), (3, "Out", 7, "In 3"),
                 (4, "Out", 7, "In 1"), (5, "Out", 1, "St In"), (6, "Out L", 4, "In"),
                 (6, "Out M", 2, "In"), (6, "Out H", 3, "In"), (7, "Out", 5, "In")]:
        algo.add(stereox(*conn))

    knobs = [("Ceiling", 209), ("F1", 24), ("F2", 64)]
    for name, x in knobs:
        algo.add(pub_param(name, x, 85, "m-knob2LED-029.bmp", 1, 1, 0))
    for preset in FACTORY_PRESETS:
        fp = algo.add(Element("FACT-PRESET", [("name", preset[0])]))
        for name, val in zip(FACTORY_NAMES, preset[1:]):
            fp.add(Element("FP-PARAM", [("name", name), ("val", num(val)), ("cc", -1), ("ch", -1),
                                        ("nrpn", -1)]))
    algo.add(bg(272, 357, "Backgrounds\\bg-studio-v2.bmp", "Backgrounds/bg-standard.png"))
    for name, _ in knobs:
        algo.add(paramvis(name, 1, 0))
    algo.add(textview(0, -1, -1, 0, 0, "empty", [(name, 0) for name, _ in knobs]))
    return algo


def algorithm_text():
    """The version line, then the document; each algorithm is written as a document of its own,
    so the ALGO elements stand flush left inside the document element."""
    lines = ["V|13", "<Oru4>"]
    root_algorithm().write(lines, 0)
    multiband_algorithm().write(lines, 0)
    lines.append("</Oru4>")
    return "\n".join(lines) + "\n"


def main():
    text = algorithm_text().encode("ascii")
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], "rb") as f:
            if f.read() != text:
                sys.exit("%s is out of date: run %s %s" % (sys.argv[2], sys.argv[0], sys.argv[2]))
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(text)


if __name__ == "__main__":
    main()
