#!/usr/bin/env python3
"""Writes the starting corpus of fuzz_receive into seeds/ (run it after changing the input format)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OWN = "192.168.0.5"
PEER = "10.0.0.2"  # sender index 1
KIND = "Tellwater2"


def record(text, control):
    data = text.encode("latin-1")
    return bytes([control, len(data) & 0xFF, len(data) >> 8]) + data


def framed(message, sender=1, scrambled=False):
    return record("TWMESSAGE:" + message, 0x40 | (0x80 if scrambled else 0) | sender)


def addressed(kind, *fields):
    return "&|".join([kind, OWN, KIND] + list(fields))


MESSAGES = {
    "login": "LOGIN&|PC02&|" + PEER + "&|" + KIND + "&|bob&|200&|0&|0",
    "login_ok": addressed("LOGIN_OK", "PC02", PEER, KIND, "bob", "200", "1", "1"),
    "info_change": "INFO_CHANGE&|PC02&|" + KIND + "&|" + PEER + "&|bob&|200&|1&|0",
    "logout": "LOGOUT&|PC02&|" + KIND,
    "message": addressed("MESSAGE", "bob", "PC02", PEER, KIND, " 3 7 42  123", "hello\r\nworld"),
    "message_ok": addressed("MESSAGE_OK", "bob", "PC02", KIND, " 3 7 42  123"),
    "open_check": addressed("OPEN_CHECK", "bob", "PC02", KIND, " 3 7 42  123"),
    "huzai_check": addressed("HUZAI_CHECK", PEER, KIND),
    "huzai_message": addressed("HUZAI_MESSAGE", "bob", "PC02", KIND, "Nothing"),
    "menu_check": addressed("MENU_CHECK", "bob", "PC02", PEER, KIND),
    "menu_nothing": addressed("MENU_NOTHING", "bob", "PC02", KIND),
    "input_select": addressed("INPUT_SELECT", "svc", "SRV", "Service", "tag", "pick", "a&:b&:c", "1&:2&:3"),
    "input_line": addressed("INPUT_LINE", "svc", "SRV", "Service", "tag", "question", "label"),
    "input_text": addressed("INPUT_TEXT", "svc", "SRV", "Service", "tag", "question"),
    "input_return": addressed("INPUT_RETURN", "svc", "SRV", "Service", "tag", "answer"),
    "input_message": addressed("INPUT_MESSAGE", "svc", "SRV", "Service", "notice"),
}


def raw_fragments():
    # A 1,100-character frame as three raw datagrams, the last first.
    packet = "2026 1 5 9 3 7 42  777TWMESSAGE:INPUT_MESSAGE&|" + OWN + "&|" + KIND + "&|s&|S&|K&|"
    packet += "x" * (1100 - 6 - len(packet))
    frame = "0%5d%s" % (len(packet), packet)
    pieces = [frame[i:i + 510] for i in range(0, len(frame), 510)]
    datagrams = [chr(n + 1) + piece + "\0" for n, piece in enumerate(pieces)]
    return b"".join(record(d, 0x08 | 3) for d in (datagrams[2], datagrams[0], datagrams[1]))


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    seeds = {name: framed(m) for name, m in MESSAGES.items()}
    seeds["login_then_message"] = framed(MESSAGES["login"]) + framed(MESSAGES["message"])
    seeds["scrambled_login"] = framed(MESSAGES["login"], scrambled=True)
    seeds["from_self"] = framed(MESSAGES["info_change"], sender=7)
    seeds["raw_fragments"] = raw_fragments()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
