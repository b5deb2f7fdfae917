#!/usr/bin/env python3
# Writes a 16-bit stereo WAV of a 48 kHz tone (440 Hz left, 660 Hz right) lasting SECONDS, one
# second at a time, so that an input of hours costs no memory to make (the memory benchmarks'
# inputs; `tavlo make-clip` stops at an hour and builds its clip in memory).
#
#   write_tone_wav.py OUT.wav SECONDS
import math
import struct
import sys
import wave

path, seconds = sys.argv[1], int(sys.argv[2])
rate = 48000
second = b"".join(struct.pack("<hh", int(12000 * math.sin(2 * math.pi * 440 * i / rate)),
                              int(12000 * math.sin(2 * math.pi * 660 * i / rate)))
                  for i in range(rate))
with wave.open(path, "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    for _ in range(seconds):
        out.writeframes(second)
