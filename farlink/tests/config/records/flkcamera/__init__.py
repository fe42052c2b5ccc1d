"""Python descriptions of the network-camera unit's records, written from the
records' layout tables (not from the library's tables)."""
