"""A second description of the configuration records of the picture family,
written from the records' own tables apart from `flkrecords`; a test compares
the two field by field and the library is checked against the vectors of both."""
