#!/usr/bin/python3
"""Outside reader of the pixel layer's picture files (Pillow).

  image_checker.py read FILE
      prints "format mode width height", then one line of RRGGBB values per row
  image_checker.py write FILE MODE WIDTH HEIGHT
      writes a PNG whose pixel (x, y) has red x*16, green y*16, blue (x+y)*8
      (mod 256), in mode RGB, RGBA (alpha 77), L (the green value) or P (an
      adaptive palette of the RGB picture)
"""
import sys
from PIL import Image


def read(path):
    image = Image.open(path)
    image.load()
    print(image.format, image.mode, image.width, image.height)
    rgb = image.convert("RGB")
    for y in range(rgb.height):
        print(" ".join("%02X%02X%02X" % rgb.getpixel((x, y)) for x in range(rgb.width)))


def write(path, mode, width, height):
    rgb = Image.new("RGB", (width, height))
    for y in range(height):
        for x in range(width):
            rgb.putpixel((x, y), ((x * 16) % 256, (y * 16) % 256, ((x + y) * 8) % 256))
    if mode == "RGB":
        out = rgb
    elif mode == "RGBA":
        out = rgb.convert("RGBA")
        out.putalpha(77)
    elif mode == "L":
        out = rgb.getchannel("G")
    elif mode == "P":
        out = rgb.convert("P", palette=Image.ADAPTIVE, colors=256)
    else:
        raise SystemExit("unknown mode " + mode)
    out.save(path, "PNG")


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
