"""The matrix, decoder and video-control records, described from their field
tables on their own: no code is shared with the C++ or with the other
descriptions of this folder."""
