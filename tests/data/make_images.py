# Writes the sample's small icon, cursor and bitmap: 2 x 2 pixels each.
import struct

def dib(width, height, mask):
    header = struct.pack('<IiiHHIIiiII', 40, width, height * (2 if mask else 1), 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b'\x00\x00\xff\xff' * (width * height)
    return header + pixels + (b'\x00' * 4 * height if mask else b'')

icon = dib(2, 2, True)
with open('res_icon.ico', 'wb') as f:
    f.write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 2, 2, 0, 0, 1, 32, len(icon), 22) + icon)
with open('res_cursor.cur', 'wb') as f:
    f.write(struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', 2, 2, 0, 0, 1, 1, len(icon), 22) + icon)
bitmap = dib(2, 2, False)
with open('res_bitmap.bmp', 'wb') as f:
    f.write(b'BM' + struct.pack('<IHHI', 14 + len(bitmap), 0, 0, 54) + bitmap)
