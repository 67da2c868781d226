import os
import pathlib
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli():
    """velmora-cli of the same build, as ctest names it."""
    return os.environ["VELMORA_CLI"]


@pytest.fixture(scope="session")
def examples():
    return pathlib.Path(os.environ["VELMORA_SOURCE_DIR"]) / "examples"


@pytest.fixture
def run_cli(cli):
    """Runs velmora-cli with the given arguments; returns (exit code, standard error)."""

    def run(*args):
        done = subprocess.run([cli, *map(str, args)], capture_output=True, text=True)
        return done.returncode, done.stderr

    return run
