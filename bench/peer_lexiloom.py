#!/usr/bin/env python3
"""What a user might write instead of lexiloom: reads a word on standard
input and writes complete.txt, every run of three to six consecutive
letters of every ordering of its first six letters, one per CRLF line.

For a word of six letters with no "#" the file is the same, byte for byte,
as the one lexiloom leaves behind.
"""
import itertools
import sys

# (first, end) of each window, in the order the lists are joined.
WINDOWS = [(0, 3), (1, 4), (2, 5), (3, 6), (0, 4), (1, 5), (2, 6), (0, 5), (1, 6), (0, 6)]


def main():
    letters = sys.stdin.buffer.read().split()[0][:6]
    orderings = [bytes(p) for p in itertools.permutations(letters)]
    with open("complete.txt", "wb") as out:
        for first, end in WINDOWS:
            out.writelines(o[first:end] + b"\r\n" for o in orderings)


if __name__ == "__main__":
    main()
