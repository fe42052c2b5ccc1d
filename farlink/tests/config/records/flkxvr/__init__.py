"""The recorder (XVR) unit's records, described from their layout tables on
their own: no code is shared with the C++."""
