"""The video platform ability documents a host-form platform record (25624
bytes) gives: the platform document and the five sub-system documents, as
text in the navigator's print form (four spaces a level, empty elements as
<a />), written from the document descriptions apart from the library."""

import struct

ENTRY_AT, ENTRY_SIZE, ENTRIES = 24, 208, 120


class El:
    def __init__(self, tag, text=None, **attrs):
        self.tag, self.text, self.attrs, self.kids = tag, text, list(attrs.items()), []

    def add(self, tag, text=None, **attrs):
        e = El(tag, text, **attrs)
        self.kids.append(e)
        return e

    def number(self, tag, value):
        # Number elements stay out when 0.
        if value != 0:
            self.add(tag, str(value))

    def print(self, depth=0):
        pad = '    ' * depth
        attrs = ''.join(' %s="%s"' % (k, v) for k, v in self.attrs)
        if self.kids:
            inner = ''.join(k.print(depth + 1) for k in self.kids)
            return '%s<%s%s>\n%s%s</%s>\n' % (pad, self.tag, attrs, inner, pad, self.tag)
        if self.text is None:
            return '%s<%s%s />\n' % (pad, self.tag, attrs)
        return '%s<%s%s>%s</%s>\n' % (pad, self.tag, attrs, self.text, self.tag)


def _root():
    r = El('VideoPlatformAbility')
    r.attrs.append(('version', '2.0'))
    return r


def _enabled(parent, tag):
    parent.add(tag).add('enabled', 'true')


def platform(rec):
    r = _root()
    for tag, at in (('codeSubSystemNum', 4), ('decodeSubSystemNum', 5), ('inputSubSystemNum', 7),
                    ('outputSubSystemNum', 8), ('codeSpitterSubSystemNum', 9), ('alarmHostSubSystemNum', 10),
                    ('vcaSubSystemNum', 12), ('cascadeSubSystemNum', 13), ('cascadeDecoderSubSystemNum', 14)):
        r.number(tag, rec[at])
    b = r.add('BigScreenAccess')
    b.add('bigScreenNo', max=str(rec[11]))
    b.number('bigScreenScreenNum', rec[19])
    b.number('bigScreenLayerNum', rec[20])
    mode = {0: 'client', 1: 'device'}.get(rec[24987])
    if mode:
        b.add('bigScreenMode', opt=mode)
    b.add('sceneNo', min='0', max=str(rec[17] - 1))
    first = rec[24986]
    b.add('RS232PortNo', min=str(first), max=str(first + rec[24985] - 1))
    b.add('RS485PortNo', min=str(first), max=str(first + rec[24984] - 1))
    for tag, at in (('NAT', 6), ('Preview', 21), ('NetStorage', 22)):
        if rec[at]:
            _enabled(b, tag)
    chan = {0: 'useDecodeChan', 1: 'useDisplayChan'}.get(rec[18])
    if chan:
        b.add('vcaChanMode', opt=chan)
    b.add('BaseMap').add('baseMapNo', min='1', max=str(rec[24989]))
    return r.print()


def _u16(rec, at):
    return struct.unpack_from('<H', rec, at)[0]


# Sub-system kind by the request's entry element: type byte, slot element, entry element.
KINDS = {
    'InputSubSystemEntry': (4, 'inputSubSystemSlotNo', 'InputSubSystemEntry'),
    'OutputSubSystemEntry': (3, 'outputSubSystemSlotNo', 'OutputSubSystemEntry'),
    'CodeSpitterSubSystemEntry': (5, 'codeSpitterSubSystemSlotNo', 'CodeSpitterSubSystemEntry'),
    'AlarmHostSubSystemEntry': (6, 'alarmHostSubSystemSlotNo', 'AlarmHostSubSystemEntry'),
    'cascadeSubSystemEntry': (9, 'cascadeSubSystemSlotNo', 'CascadeSubSystemEntry'),
}


def subsystem(rec, request):
    """The document of the first entry of the requested kind, or None (the
    record holds no such board: the call fails with 23)."""
    kind, slot_tag, entry_tag = KINDS[request]
    for i in range(ENTRIES):
        e = rec[ENTRY_AT + ENTRY_SIZE * i:ENTRY_AT + ENTRY_SIZE * (i + 1)]
        if e[0] == kind:
            break
    else:
        return None
    r = _root()
    r.number(slot_tag, e[3])
    x = r.add(entry_tag)
    chans, first = e[1], e[2]
    span = dict(min=str(first), max=str(first + chans - 1))
    if kind in (3, 4):
        x.add('inputSubSystemChanNo' if kind == 4 else 'outputSubSystemChanNo', **span)
        x.number('trunkBandwidth', _u16(e, 8))
        x.number('opticalFiberNum', e[10])
    elif kind == 5:
        x.number('RS485Num', e[8])
        x.number('RS485SlotNum', e[9])
    elif kind == 6:
        x.number('alarmInNum', _u16(e, 8))
        x.number('alarmOutNum', _u16(e, 10))
        if e[44]:
            _enabled(x, 'alarmContact')
    else:
        x.add('cascadeSubSystemChanNo', **span)
        for f in range(min(e[8], 16)):
            o = x.add('OpticalFiber')
            o.add('id', str(f + 1))
            o.add('trunkBandwidth', str(_u16(e, 12 + 2 * f)))
    return r.print()
