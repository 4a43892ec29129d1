#!/usr/bin/env bash
# Makes the sound fixtures: a 0.2 s 440 Hz tone as 16-bit mono WAV, and the
# same encoded as Ogg Vorbis (needs python3 and oggenc from vorbis-tools).
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
import math, struct, wave
with wave.open("tone.wav", "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(20000 * math.sin(2 * math.pi * 440 * i / 22050)))
                           for i in range(22050 // 5)))
PY
oggenc -Q --serial 1 -o tone.ogg tone.wav
