#!/usr/bin/env python3
"""Writes resources/SetPoint.wav, the click played when a point is placed.

A 40 ms mono 16-bit 48 kHz sound: a short burst of noise for the attack over two decaying
tones, faded to exact silence at the end so it never pops. Seeded, so running this again gives
the same bytes. Usage: scripts/make-setpoint-wav.py [output path]
"""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 48000
DURATION = 0.040
PEAK = 0.5  # -6 dBFS: a click, not a bang
TONES = ((3150.0, 1.0), (1580.0, 0.55))  # Hz, relative level
DECAY = 0.0065  # seconds for the tones to fall to 1/e
NOISE_LENGTH = 0.0015
FADE = 0.004


def samples():
    rng = random.Random(20240531)
    count = int(RATE * DURATION)
    raw = []
    for i in range(count):
        t = i / RATE
        attack = min(1.0, t / 0.0005)
        tone = sum(level * math.sin(2 * math.pi * f * t) for f, level in TONES)
        value = attack * math.exp(-t / DECAY) * tone
        if t < NOISE_LENGTH:
            value += (1.0 - t / NOISE_LENGTH) * rng.uniform(-0.6, 0.6)
        remaining = DURATION - t
        if remaining < FADE:
            value *= max(0.0, (remaining - 1.0 / RATE) / FADE)
        raw.append(value)
    scale = PEAK / max(abs(v) for v in raw)
    return [round(v * scale * 32767) for v in raw]


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "SetPoint.wav"
    with wave.open(str(out), "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(b"".join(struct.pack("<h", s) for s in samples()))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
