#!/usr/bin/env python3
"""Makes the setup program's animation frames and sounds.

icons/tvlico1.svg ... tvlico37.svg: the program's wheel emblem turning once
around in 37 steps. sounds/*.wav: four short synthesized sounds, RIFF WAVE,
8-bit mono PCM at 11025 Hz. Run it from this folder; the results are kept
in the repository, so the build does not need Python.
"""
import math
import random
import struct

FRAMES = 37
RATE = 11025


def frame(index):
    turn = 2 * math.pi * index / FRAMES
    spokes = []
    for k in range(3):
        a = turn + 2 * math.pi * k / 3
        x1, y1 = 24 + 4 * math.sin(a), 24 - 4 * math.cos(a)
        x2, y2 = 24 + 12 * math.sin(a), 24 - 12 * math.cos(a)
        spokes.append(
            f'<path d="M{x1:.2f} {y1:.2f} L{x2:.2f} {y2:.2f}" stroke="#1e2b45" '
            f'stroke-width="3.5" stroke-linecap="round"/>')
    dot_x, dot_y = 24 + 16 * math.sin(turn), 24 - 16 * math.cos(turn)
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">\n'
        f'<!-- Setup animation, frame {index + 1} of {FRAMES}: the turning wheel -->\n'
        '<circle cx="24" cy="24" r="20" fill="#2a2f3a" stroke="#1e2b45" stroke-width="2.5"/>\n'
        '<circle cx="24" cy="24" r="12.5" fill="#c9d1dc" stroke="#1e2b45" stroke-width="2"/>\n'
        + "".join(spokes) + "\n"
        f'<circle cx="{dot_x:.2f}" cy="{dot_y:.2f}" r="2.2" fill="#d8413a"/>\n'
        '<circle cx="24" cy="24" r="4.5" fill="#d8413a" stroke="#1e2b45" stroke-width="2"/>\n'
        '</svg>\n')


def envelope(t, length, attack=0.01, release=0.05):
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


def tone(freq_at, length, shape, volume=0.6):
    samples, phase = [], 0.0
    for n in range(int(length * RATE)):
        t = n / RATE
        phase += 2 * math.pi * freq_at(t) / RATE
        samples.append(volume * envelope(t, length) * shape(phase))
    return samples


def sine(phase):
    return math.sin(phase)


def nasal(phase):
    # A sawtooth with its edge softened: the buzz of a duck's call.
    saw = (phase / math.pi) % 2 - 1
    return 0.7 * saw + 0.3 * math.sin(3 * phase)


def want_me():
    rising = tone(lambda t: 520 + 300 * t / 0.22, 0.22, sine)
    question = tone(lambda t: 780 + 420 * t / 0.3, 0.3, sine)
    return rising + [0.0] * int(0.05 * RATE) + question


def quack():
    return tone(lambda t: 330 - 140 * t / 0.18, 0.18, nasal, volume=0.7)


def be_back():
    first = tone(lambda t: 880, 0.16, sine)
    second = tone(lambda t: 660 - 60 * t / 0.3, 0.3, sine)
    return first + [0.0] * int(0.04 * RATE) + second


def thunder():
    rng = random.Random(7)
    length = 1.6
    samples, low = [], 0.0
    for n in range(int(length * RATE)):
        t = n / RATE
        low += 0.06 * (rng.uniform(-1, 1) - low)  # rumble: noise through a low pass
        crack = rng.uniform(-1, 1) * math.exp(-t * 18)
        roll = low * 4 * math.exp(-t * 1.6) * (0.6 + 0.4 * math.sin(2 * math.pi * 3 * t))
        samples.append(max(-1.0, min(1.0, 0.8 * crack + roll)))
    return samples


def write_wave(path, samples):
    data = bytes(max(0, min(255, int(128 + 127 * s))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


for i in range(FRAMES):
    with open(f"icons/tvlico{i + 1}.svg", "w") as out:
        out.write(frame(i))
write_wave("sounds/wantme.wav", want_me())
write_wave("sounds/quack.wav", quack())
write_wave("sounds/beback.wav", be_back())
write_wave("sounds/thunder.wav", thunder())
