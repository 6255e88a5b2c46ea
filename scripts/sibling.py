"""Loads a sibling script of this folder (their file names have hyphens, so they cannot be
imported by name) as a namespace of its top-level names. Loading runs none of its writes: they
stay behind its `if __name__ == "__main__"`."""

import os
import runpy
import types

HERE = os.path.dirname(os.path.abspath(__file__))


def load(file):
    return types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, file)))
