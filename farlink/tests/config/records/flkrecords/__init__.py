"""Farlink configuration records described independently of the library's
tables: each record is a list of fields (wire offset, API offset, rule) taken
from the record's description, with a codec that turns a wire image into the
API image and back. The simulated device's scripts import it to build replies;
the configuration tests use it to make vectors."""
