#!/usr/bin/env python3
"""Makes every sound of "Mirzan: Worms" into game/data/ as 16-bit mono WAV.

Deterministic: the noise comes from seeded generators and the rest is plain
arithmetic, so running it twice gives the same files. Plain Python only.

    python3 tools/content/make_sounds.py [output folder]

The sounds it writes are committed; the build and the tests use those files
and never run this program. The loops (engine, rumble) are cut so that their
end meets their start without a click.
"""

import math
import os
import random
import struct
import sys
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "game", "data")
RATE = 22050


def seconds(s):
    return int(round(s * RATE))


def white(n, seed):
    rng = random.Random(seed)
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def lowpass(samples, cutoff):
    """One-pole low-pass filter at about `cutoff` Hz."""
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for x in samples:
        y += a * (x - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [x - l for x, l in zip(samples, low)]


def normalize(samples, peak=0.9):
    top = max(1e-9, max(abs(x) for x in samples))
    return [x * peak / top for x in samples]


def fade(samples, attack, release):
    n = len(samples)
    a, r = seconds(attack), seconds(release)
    out = list(samples)
    for i in range(min(a, n)):
        out[i] *= i / a
    for i in range(min(r, n)):
        out[n - 1 - i] *= i / r
    return out


def loop_seamless(samples, overlap):
    """Crossfades the tail into the head, so the loop has no seam."""
    k = seconds(overlap)
    body = samples[:-k]
    tail = samples[-k:]
    for i in range(k):
        t = i / k
        body[i] = body[i] * t + tail[i] * (1.0 - t)
    return body


def write(name, samples):
    path = os.path.join(OUT, name)
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(x * 32767))))) for x in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    print("wrote", path, "%.2f s" % (len(samples) / RATE))


def engine():
    """The harvester's motor: a low, slightly uneven two-stroke with a rattle."""
    n = seconds(1.0) + seconds(0.1)
    rattle = lowpass(white(n, 1), 900)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = 48.0 + 2.0 * math.sin(2 * math.pi * 3.0 * t)  # the revs waver three times a second
        phase += f / RATE
        p = phase % 1.0
        pulse = (1.0 - p) ** 3  # a sharp firing, then decay
        out.append(0.7 * pulse + 0.25 * math.sin(2 * math.pi * phase * 2) + 0.35 * rattle[i] * pulse)
    out = highpass(out, 30)
    return normalize(loop_seamless(out, 0.1), 0.8)


def harvest():
    """A plant cut and taken in: a quick snip, then a rising, bubbling chirp."""
    n = seconds(0.35)
    snip = highpass(white(n, 2), 2500)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 9)
        f = 500 + 900 * t / 0.35
        tone = math.sin(2 * math.pi * f * t) * (0.5 + 0.5 * math.sin(2 * math.pi * 30 * t))
        click = snip[i] * math.exp(-t * 80)
        out.append(0.6 * tone * env + 0.8 * click)
    return normalize(fade(out, 0.002, 0.03), 0.8)


def throw():
    """A grenade flung: a short whoosh that rises and falls."""
    n = seconds(0.45)
    noise = white(n, 3)
    out = []
    low, a_low = 0.0, 0.0
    for i in range(n):
        t = i / n
        cutoff = 300 + 2500 * math.sin(math.pi * t)
        a_low = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
        low += a_low * (noise[i] - low)
        out.append(low * math.sin(math.pi * t) ** 2)
    return normalize(fade(out, 0.01, 0.05), 0.7)


def explosion():
    """A grenade going off: a thump and a long crumbling roar."""
    n = seconds(1.4)
    noise = lowpass(white(n, 4), 1200)
    crackle = highpass(white(n, 5), 3000)
    rng = random.Random(6)
    out = []
    for i in range(n):
        t = i / RATE
        thump = math.sin(2 * math.pi * (60 - 30 * t) * t) * math.exp(-t * 6)
        roar = noise[i] * math.exp(-t * 2.8)
        spark = crackle[i] * (1.0 if rng.random() < 0.02 * math.exp(-t * 3) * 40 else 0.0) * math.exp(-t * 4)
        out.append(1.0 * thump + 0.9 * roar + 0.3 * spark)
    return normalize(fade(out, 0.002, 0.2), 0.95)


def rumble():
    """A worm moving under the sand: deep, slowly swelling noise."""
    n = seconds(2.0) + seconds(0.25)
    deep = lowpass(lowpass(white(n, 7), 120), 120)
    grit = lowpass(white(n, 8), 600)
    out = []
    for i in range(n):
        t = i / RATE
        swell = 0.65 + 0.35 * math.sin(2 * math.pi * 1.5 * t)
        out.append((deep[i] * 6.0 + grit[i] * 0.25) * swell)
    out = highpass(out, 25)
    return normalize(loop_seamless(out, 0.25), 0.85)


def gulp():
    """The worm swallowing the harvester: a wet, falling gulp and a crunch."""
    n = seconds(0.9)
    crunch = lowpass(white(n, 9), 2000)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = 240 * math.exp(-t * 2.5) + 50
        phase += f / RATE
        body = math.sin(2 * math.pi * phase) * math.sin(2 * math.pi * phase * 0.5 + 0.3)
        env = math.exp(-((t - 0.15) / 0.2) ** 2) + 0.5 * math.exp(-((t - 0.55) / 0.12) ** 2)
        bite = crunch[i] * math.exp(-((t - 0.05) / 0.03) ** 2)
        out.append(0.9 * body * env + 0.6 * bite)
    return normalize(fade(out, 0.003, 0.1), 0.9)


def ship():
    """The ship lifting off: a rising jet with a steady hum under it."""
    n = seconds(2.6)
    jet = white(n, 10)
    out = []
    low = 0.0
    phase = 0.0
    for i in range(n):
        t = i / RATE
        cutoff = 200 + 1800 * min(1.0, t / 1.8)
        a = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE)
        low += a * (jet[i] - low)
        phase += (90 + 160 * min(1.0, t / 2.0)) / RATE
        hum = math.sin(2 * math.pi * phase) + 0.4 * math.sin(4 * math.pi * phase)
        env = min(1.0, t / 0.4) * (1.0 if t < 1.9 else max(0.0, 1.0 - (t - 1.9) / 0.7))
        out.append((0.9 * low + 0.35 * hum) * env)
    return normalize(fade(out, 0.01, 0.1), 0.85)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("engine.wav", engine())
    write("harvest.wav", harvest())
    write("throw.wav", throw())
    write("explosion.wav", explosion())
    write("rumble.wav", rumble())
    write("gulp.wav", gulp())
    write("ship.wav", ship())


if __name__ == "__main__":
    main()
