"""The counted configuration calls: the condition blocks written ahead of the
records, the item condition records, the status list and the remote
configuration conditions, described from their tables on their own (no code
shared with the C++)."""
