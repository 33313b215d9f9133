"""Drives the built installer as a user meets it: on a private X display through the
accessibility bus and the keyboard, and without any display."""
