#!/usr/bin/env python3
"""Writes the starting corpus of fuzz_sequence into sequence_seeds/ (run it after changing the input format)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OWN = "192.168.0.5"
KIND = "Tellwater2"


def control(kind, sender=1, clock=0):
    return bytes([kind << 6 | clock << 3 | sender])


def word(n):
    return bytes([n & 0xFF, n >> 8])


def raw(data, sender=1, clock=0):
    return control(0, sender, clock) + word(len(data)) + data


def framed(message, sender=1, clock=0, scrambled=False, faults=0, packet_id=1, seed=0):
    data = ("TWMESSAGE:" + message).encode("latin-1")
    flags = (1 if scrambled else 0) | faults << 1
    return control(1, sender, clock) + bytes([flags]) + word(packet_id) + bytes([seed]) + word(len(data)) + data


def repeat(other, sender=1, clock=0):
    return control(2, sender, clock) + bytes([other])


def run(first, count, piece_length, pattern, sender=1, clock=0):
    return (control(3, sender, clock) + bytes([first, count - 1]) + word(piece_length - 1) +
            bytes([len(pattern) - 1]) + pattern)


def addressed(kind, *fields):
    return "&|".join([kind, OWN, KIND] + list(fields))


LONG = "x" * 3000 + "\r\n" + "y" * 2000
SEEDS = {
    "crlf_frame": run(1, 255, 510, b"\r\n"),
    "plain_frame": run(1, 255, 510, b"ab"),
    "splinters": b"".join(run(2, 1, 1, b"z", sender=s) for s in range(7) for _ in range(4)),
    "long_message": framed(addressed("MESSAGE", "bob", "PC02", "10.0.0.2", KIND, " 3 7 42  123", LONG), seed=7),
    "scrambled_reordered": framed(addressed("INPUT_MESSAGE", "bob", "PC02", KIND, LONG), scrambled=True, seed=3,
                                  faults=0x15),
    "same_id_two_senders": framed("LOGIN&|PC02&|10.0.0.2&|" + KIND + "&|bob&|200&|0&|0", sender=1, packet_id=9) +
    framed("LOGIN&|PC03&|10.0.0.3&|" + KIND + "&|eve&|200&|0&|0", sender=2, packet_id=9) + repeat(1, sender=1) +
    repeat(1, sender=3),
    "expiry": run(1, 3, 510, b"0   99") + raw(b"\x02abc\x00", clock=6) + raw(b"\x01" + b"9" * 600, clock=7),
}

os.makedirs(os.path.join(HERE, "sequence_seeds"), exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, "sequence_seeds", name), "wb") as f:
        f.write(data)
