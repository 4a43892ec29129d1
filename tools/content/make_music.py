#!/usr/bin/env python3
"""Writes the music of "Mirzan: Worms" into game/data/: music_front.ogg for
the front screen and music_play.ogg for play, each a loop that joins itself
without a seam.

A small synthesiser in plain Python: a drone on D and A, a plucked string
(Karplus-Strong) playing phrases in the Hijaz mode on D (D Eb F# G A Bb C), a
frame drum in the maqsum rhythm, and in play a breathy reed over it.
Deterministic: every random choice comes from seeded generators. It writes
WAV files, then encodes them with oggenc (Debian: vorbis-tools); with
--wav it keeps the WAV files instead.

    python3 tools/content/make_music.py [--wav] [output folder]

The music files are committed; the build and the tests never run this
program. The music is the project's own work, under the project's licence
(game/data/music-LICENSE.txt).
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RATE = 22050
TAU = 2 * math.pi

# The Hijaz mode on D, as semitones above D: D Eb F# G A Bb C.
HIJAZ = [0, 1, 4, 5, 7, 8, 10]


def freq(semitones_above_d2):
    """Frequency of the note that many semitones above D2 (73.42 Hz)."""
    return 73.4162 * 2 ** (semitones_above_d2 / 12.0)


def degree(d, octave=2):
    """Semitones above D2 of scale degree d (0 = D) in the given octave above D2."""
    o, i = divmod(d, len(HIJAZ))
    return 12 * (octave + o) + HIJAZ[i]


class Track:
    def __init__(self, seconds):
        self.n = int(seconds * RATE)
        self.left = [0.0] * (self.n + RATE * 3)  # room for the tails, folded back at the end
        self.right = [0.0] * (self.n + RATE * 3)

    def add(self, start, samples, pan=0.0, gain=1.0):
        """Adds mono samples at sample `start`, panned -1 (left) .. 1 (right)."""
        gl = gain * math.cos((pan + 1) * math.pi / 4)
        gr = gain * math.sin((pan + 1) * math.pi / 4)
        L, R = self.left, self.right
        limit = len(L)
        for i, s in enumerate(samples):
            j = start + i
            if j >= limit:
                break
            L[j] += s * gl
            R[j] += s * gr

    def loop(self):
        """Folds the tails past the loop's end onto its start: the loop joins without a seam."""
        for ch in (self.left, self.right):
            for i in range(self.n, len(ch)):
                ch[i - self.n] += ch[i]
            del ch[self.n:]

    def normalise(self, peak):
        m = max(max(abs(v) for v in self.left), max(abs(v) for v in self.right)) or 1.0
        k = peak / m
        self.left = [v * k for v in self.left]
        self.right = [v * k for v in self.right]

    def write_wav(self, path):
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            frames = bytearray()
            for a, b in zip(self.left, self.right):
                frames += struct.pack("<hh", int(max(-1.0, min(1.0, a)) * 32767), int(max(-1.0, min(1.0, b)) * 32767))
            w.writeframes(bytes(frames))


def pluck(f, seconds, rng, brightness=0.5):
    """A plucked string: Karplus-Strong with a damped average."""
    period = max(2, int(RATE / f))
    buf = [rng.uniform(-1, 1) for _ in range(period)]
    # A softer attack: the burst smoothed once.
    buf = [(buf[i] + buf[i - 1]) * 0.5 for i in range(period)]
    out = []
    n = int(seconds * RATE)
    decay = 0.996 - 0.004 * (1 - brightness)
    i = 0
    for _ in range(n):
        v = buf[i]
        nxt = buf[(i + 1) % period]
        buf[i] = decay * (brightness * v + (1 - brightness) * 0.5 * (v + nxt))
        out.append(v)
        i = (i + 1) % period
    return out


def drone(seconds, notes, rng, level=0.18):
    """A soft buzzing drone: a few detuned saws through a one-pole low-pass, breathing slowly."""
    n = int(seconds * RATE)
    out = [0.0] * n
    for k, note in enumerate(notes):
        f = freq(note)
        for detune in (-0.15, 0.15):
            ph = rng.random()
            step = f * 2 ** (detune / 12) / RATE
            y = 0.0
            a = 0.05
            for i in range(n):
                ph += step
                ph -= math.floor(ph)
                saw = 2 * ph - 1
                y += a * (saw - y)
                out[i] += y
    swell = 1.0 / (2 * len(notes))
    return [v * swell * level * (0.75 + 0.25 * math.sin(TAU * i / (RATE * 6.0))) for i, v in enumerate(out)]


def doum(rng, level=1.0):
    """The frame drum's low stroke: a sine falling in pitch, with a thump of noise."""
    n = int(0.35 * RATE)
    out = []
    ph = 0.0
    for i in range(n):
        t = i / RATE
        f = 55 + 70 * math.exp(-t * 30)
        ph += f / RATE
        env = math.exp(-t * 9)
        out.append(level * (math.sin(TAU * ph) * env + rng.uniform(-1, 1) * 0.15 * math.exp(-t * 60)))
    return out


def tek(rng, level=0.5):
    """The high stroke on the rim: a short burst of bright noise."""
    n = int(0.08 * RATE)
    out = []
    prev = 0.0
    for i in range(n):
        t = i / RATE
        x = rng.uniform(-1, 1)
        hp = x - prev  # a first difference: the low end taken out
        prev = x
        out.append(level * hp * math.exp(-t * 70))
    return out


def reed(f, seconds, rng, level=0.25):
    """A breathy reed: a sine with a little of its octave, vibrato and breath."""
    n = int(seconds * RATE)
    out = []
    ph = 0.0
    attack, release = 0.08 * RATE, 0.25 * RATE
    for i in range(n):
        t = i / RATE
        vib = 1 + 0.006 * math.sin(TAU * 5.2 * t) * min(1.0, t / 0.4)
        ph += f * vib / RATE
        env = min(1.0, i / attack) * min(1.0, (n - i) / release)
        s = math.sin(TAU * ph) + 0.25 * math.sin(2 * TAU * ph) + rng.uniform(-1, 1) * 0.06
        out.append(level * env * s)
    return out


def phrase(rng, length, start_degree=0):
    """A melody of scale degrees that wanders by steps and small leaps and comes home to D."""
    d = start_degree
    notes = []
    for i in range(length - 1):
        notes.append(d)
        d += rng.choice([-2, -1, -1, 1, 1, 2, 3, -3, 0])
        d = max(-2, min(9, d))
    notes.append(0 if rng.random() < 0.6 else 4)
    return notes


def maqsum(track, start, beat, bars, rng, level):
    """Doum tek - tek doum - tek -, in eighths, for the given number of bars."""
    pattern = "DT.TD.T."
    eighth = beat / 2
    for bar in range(bars):
        for k, c in enumerate(pattern):
            at = start + int((bar * 8 + k) * eighth * RATE)
            if c == "D":
                track.add(at, doum(rng, level), pan=-0.1)
            elif c == "T":
                track.add(at, tek(rng, level * 0.45), pan=0.25)


def front_music():
    """The front screen: slow and wide, the desert at dusk."""
    rng = random.Random(7)
    beat = 60.0 / 76
    bars = 12
    seconds = bars * 4 * beat
    t = Track(seconds)
    t.add(0, drone(seconds + 2, [0, 7], rng, level=0.22), gain=1.0)
    # A pluck every beat or two, phrases of eight notes, resting between.
    pos = 0.0
    melody_rng = random.Random(11)
    while pos < seconds - 2 * beat:
        notes = phrase(melody_rng, 8, melody_rng.choice([0, 2, 4]))
        for k, d in enumerate(notes):
            dur = beat * (2 if k == len(notes) - 1 else melody_rng.choice([1, 1, 0.5, 1.5]))
            if pos >= seconds:
                break
            t.add(int(pos * RATE), pluck(freq(degree(d, 2)), 2.2, rng, 0.55), pan=0.3 * math.sin(pos), gain=0.5)
            pos += dur
        pos += 2 * beat
    # A soft doum on the first beat of every other bar.
    for bar in range(0, bars, 2):
        t.add(int(bar * 4 * beat * RATE), doum(rng, 0.5), pan=0.0)
    t.loop()
    t.normalise(0.6)
    return t


def play_music():
    """In play: lower and tighter, the drum driving, the reed warning."""
    rng = random.Random(23)
    beat = 60.0 / 100
    bars = 16
    seconds = bars * 4 * beat
    t = Track(seconds)
    t.add(0, drone(seconds + 2, [0, 7, 12], rng, level=0.2), gain=1.0)
    maqsum(t, 0, beat, bars, rng, 0.55)
    # An ostinato of plucks on D and Eb, the Hijaz's half step that unsettles.
    ost = [0, 1, 0, 4, 0, 1, 3, 1]
    for bar in range(bars):
        for k, d in enumerate(ost):
            at = int((bar * 4 + k * 0.5) * beat * RATE)
            t.add(at, pluck(freq(degree(d, 1)), 0.9, rng, 0.35), pan=-0.35, gain=0.32)
    # The reed: long phrases over bars 4..7 and 12..15.
    melody_rng = random.Random(29)
    for first in (4, 12):
        pos = first * 4 * beat
        notes = phrase(melody_rng, 7, 4)
        for k, d in enumerate(notes):
            dur = beat * (3 if k == len(notes) - 1 else melody_rng.choice([1, 2, 1.5]))
            t.add(int(pos * RATE), reed(freq(degree(d, 3)), dur * 0.95, rng), pan=0.3, gain=0.7)
            pos += dur
    t.loop()
    t.normalise(0.6)
    return t


def main():
    args = [a for a in sys.argv[1:] if a != "--wav"]
    keep_wav = "--wav" in sys.argv[1:]
    out = args[0] if args else os.path.join(ROOT, "game", "data")
    os.makedirs(out, exist_ok=True)
    if not keep_wav and not shutil.which("oggenc"):
        raise SystemExit("oggenc is needed (Debian: apt install vorbis-tools), or --wav")
    work = tempfile.mkdtemp(prefix="mirzan-music-")
    try:
        for name, make in (("music_front", front_music), ("music_play", play_music)):
            track = make()
            wav = os.path.join(work if not keep_wav else out, name + ".wav")
            track.write_wav(wav)
            if keep_wav:
                print("wrote", wav)
                continue
            target = os.path.join(out, name + ".ogg")
            subprocess.run(["oggenc", "-Q", "-q", "3", "--serial", "1", "-o", target, wav], check=True)
            print("wrote", target, "%.1f s" % (track.n / RATE))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
