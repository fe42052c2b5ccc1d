"""The base device parameter records (network and user accounts), described
from the record tables on their own: no code is shared with the C++."""
