#!/usr/bin/python3
"""Draws the setup wizard's artwork and writes its text resources into assets/.

Run with the system interpreter (Debian's python3-pil, fonts-wqy-zenhei):

    /usr/bin/python3 tools/make_assets.py            # writes assets/
    /usr/bin/python3 tools/make_assets.py --preview /tmp/wizard.png

Every run produces the same bytes: all randomness comes from fixed seeds, and
the images are drawn only with deterministic Pillow operations.
"""

import argparse
import io
import math
import os
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")

CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"

# Window layout in client coordinates (x, y, width, height).
WINDOW = (500, 350)
PANEL = (32, 96, 326, 232)
PANEL_RGB = (128, 224, 0)
NEXT_RECT = (371, 287, 110, 40)
CLOSE_RECT = (470, 4, 24, 24)
BROWSE_SIZE = (50, 22)
FINISH_RECT = (118, 186, 250, 70)
PROGRESS_RECT = (117, 158, 252, 22)

# Supersampling factor for shapes; text is drawn at final size so that the
# font's hinting keeps small Chinese glyphs crisp.
SS = 4

JPEG_OPTIONS = dict(quality=90, subsampling=0, progressive=False, optimize=False)

LICENCE_LINES = [
    "用户许可协议:",
    "",
    "本协议是您（以下简称“用户”）与Corvane软件（以下简称“本公司”）之间的法律协议。",
    "安装或使用Corvane房产中介系统（以下简称“本软件”）前，请仔细阅读本协议全部条款。",
    "点击“下一步”继续安装，即表示您已阅读、理解并同意接受本协议全部条款的约束。",
    "如您不同意本协议的任何条款，请立即关闭安装程序，不要安装、复制或使用本软件。",
    "本协议所称“本软件”包括程序文件、数据库结构、帮助文档以及本公司提供的更新。",
    "一、许可授予",
    "1. 本公司授予用户非独占、不可转让的许可，可在用户的经营场所内安装和使用本软件。",
    "2. 安装数量以用户购买的授权数量为限，每份授权仅供一个门店或一台服务器使用。",
    "3. 用户可为备份目的制作本软件的一份副本，该副本同样受本协议全部条款的约束。",
    "4. 本软件的著作权及其他知识产权均归本公司所有，本协议仅授予用户使用的权利。",
    "二、使用限制",
    "1. 用户不得对本软件进行反向工程、反编译或反汇编，法律明确允许的情形除外。",
    "2. 用户不得出租、出借、转售或再许可本软件，或以其他方式向任何第三方提供本软件。",
    "3. 用户不得绕过、破解本软件的授权验证机制，或使用未经本公司授权的注册信息。",
    "4. 用户不得删除或修改本软件中的版权标识，也不得将本软件用于任何违法用途。",
    "三、客户数据与隐私保护",
    "1. 用户录入的业主、租客、买方等客户资料及房源、交易记录，其权利均归用户所有。",
    "2. 上述数据存储在用户自行管理的计算机或服务器中，本软件不会将其上传给本公司。",
    "3. 用户应在取得客户同意后再录入其个人信息，并依法收集、使用和妥善保管这些信息。",
    "4. 用户应定期备份数据，并采取必要措施防止客户资料泄露、被篡改或意外丢失。",
    "5. 本公司在技术支持中如需接触用户数据，须事先征得用户同意，并负有保密义务。",
    "6. 卸载本软件时数据库文件不会被自动删除，用户应自行决定保留或销毁这些数据。",
    "四、更新与技术支持",
    "1. 本公司可不定期发布本软件的更新版本或补丁，更新内容同样适用本协议的全部条款。",
    "2. 本软件可能提示用户检查更新，但不会在未经用户确认的情况下自动安装更新。",
    "3. 授权期限内的更新服务按购买时的约定提供，期满后用户可自愿选择续购该服务。",
    "五、免责声明",
    "1. 本软件按“现状”提供，本公司不保证本软件完全没有错误或能够不间断地运行。",
    "2. 本公司不保证本软件适合用户的特定业务需求，用户应自行承担使用本软件的风险。",
    "3. 本软件生成的报表和统计结果仅供参考，用户应自行核对合同金额等重要业务数据。",
    "六、责任限制",
    "1. 因使用或无法使用本软件造成的间接损失、利润损失或数据丢失，本公司不承担责任。",
    "2. 在任何情况下，本公司承担的赔偿总额均不超过用户为本软件实际支付的许可费用。",
    "七、协议终止",
    "1. 用户违反本协议任何条款的，本公司有权书面通知用户终止本协议授予的许可。",
    "2. 协议终止后，用户应立即停止使用本软件，并卸载、删除本软件及文档的全部副本。",
    "3. 本协议中关于知识产权、数据保密和责任限制的条款，在协议终止后继续有效。",
    "八、适用法律与争议解决",
    "1. 本协议的订立、效力、解释、履行及争议解决，均适用中华人民共和国法律。",
    "2. 因本协议产生的争议应友好协商解决；协商不成的，可向本公司所在地人民法院起诉。",
    "九、联系方式",
    "1. 如您对本协议有任何疑问，请在工作时间内与Corvane软件客户服务部联系。",
    "2. 客户服务部的联系电话和电子邮箱，请参见本软件“帮助”菜单中的“关于”页面。",
]
LICENCE_LINE_COUNT = 45
LICENCE_BYTE_COUNT = 2817

# Drawn with the default GUI font in a 107x40 box, so each line stays near 96 px.
CREDIT_LINES = ["版权所有 Corvane", "技术支持：客服部"]
CREDIT_MAX_WIDTH = 107


# ---------------------------------------------------------------- helpers

def font(size):
    """Returns the Chinese UI face at the given pixel size."""
    return ImageFont.truetype(CJK_FONT, size, index=0)


def mix(a, b, t):
    """Blends colour a towards b by t in [0, 1]."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def lighten(c, t):
    """Moves colour c towards white by t."""
    return mix(c, (255, 255, 255), t)


def vertical_gradient(size, stops):
    """Returns an RGB image filled top to bottom through (position, colour) stops."""
    w, h = size
    column = Image.new("RGB", (1, h))
    px = column.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                px[0, y] = mix(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0)
                break
    return column.resize((w, h), Image.NEAREST)


def rounded_mask(size, radius, inset=0):
    """Returns an antialiased L mask of a rounded rectangle filling size."""
    w, h = size
    big = Image.new("L", (w * SS, h * SS), 0)
    ImageDraw.Draw(big).rounded_rectangle(
        (inset * SS, inset * SS, (w - inset) * SS - 1, (h - inset) * SS - 1),
        radius=radius * SS, fill=255)
    return big.resize((w, h), Image.LANCZOS)


def paint(base, colour, mask):
    """Paints a solid colour through an L mask onto an RGB image in place."""
    base.paste(Image.new("RGB", base.size, colour), (0, 0), mask)


def scale_mask(mask, factor):
    """Multiplies every value of an L mask by factor."""
    return mask.point(lambda v: int(round(v * factor)))


def text_ink_box(draw, text, fnt, spacing=0):
    """Returns the ink bounding box of text drawn at the origin, with extra letter spacing."""
    if spacing == 0:
        return draw.textbbox((0, 0), text, font=fnt)
    x0 = y0 = 10 ** 6
    x1 = y1 = -10 ** 6
    x = 0
    for ch in text:
        b = draw.textbbox((x, 0), ch, font=fnt)
        x0, y0, x1, y1 = min(x0, b[0]), min(y0, b[1]), max(x1, b[2]), max(y1, b[3])
        x += fnt.getlength(ch) + spacing
    return (x0, y0, x1, y1)


def draw_text(draw, pos, text, fnt, fill, spacing=0, stroke=0):
    """Draws text at pos, one glyph at a time when extra letter spacing is asked for."""
    if spacing == 0:
        draw.text(pos, text, font=fnt, fill=fill, stroke_width=stroke, stroke_fill=fill)
        return
    x, y = pos
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill, stroke_width=stroke, stroke_fill=fill)
        x += fnt.getlength(ch) + spacing


def heavy_text_mask(size, pos, text, px, spacing=0, stroke=0.0):
    """Returns an L mask of text drawn at SS times the size with a stroke, then reduced."""
    big = Image.new("L", (size[0] * SS, size[1] * SS), 0)
    draw_text(ImageDraw.Draw(big), (pos[0] * SS, pos[1] * SS), text, font(px * SS), 255,
              spacing * SS, stroke=int(round(stroke * SS)))
    return big.resize(size, Image.LANCZOS)


def centred_text(img, rect, text, fnt, fill, shadow=None, spacing=0, dy=0):
    """Draws text centred on its ink inside rect, with an optional 1-px drop shadow."""
    draw = ImageDraw.Draw(img)
    x0, y0, x1, y1 = text_ink_box(draw, text, fnt, spacing)
    rx, ry, rw, rh = rect
    x = rx + (rw - (x1 - x0)) / 2.0 - x0
    y = ry + (rh - (y1 - y0)) / 2.0 - y0 + dy
    x, y = int(round(x)), int(round(y))
    if shadow is not None:
        layer = Image.new("L", img.size, 0)
        draw_text(ImageDraw.Draw(layer), (x, y + 1), text, fnt, 255, spacing)
        paint(img, shadow[:3], scale_mask(layer, shadow[3] / 255.0))
    draw_text(draw, (x, y), text, fnt, fill, spacing)


# ------------------------------------------------------------ background

def base_ground(size):
    """Dark blue-green ground: diagonal gradient, lighter behind the logo."""
    w, h = size
    top_left, bottom_right = (20, 84, 96), (6, 33, 44)
    glow, glow_centre, glow_radius = (30, 66, 66), (70, 40), 260.0
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            t = min(1.0, (x * 0.6 + y * 0.9) / (w * 0.6 + h * 0.9) * 1.15)
            c = mix(top_left, bottom_right, t)
            d = math.hypot(x - glow_centre[0], (y - glow_centre[1]) * 1.3) / glow_radius
            g = max(0.0, 1.0 - d) ** 2 * 0.55
            px[x, y] = tuple(min(255, int(c[i] + glow[i] * g)) for i in range(3))
    return img


def pattern_fade(size):
    """L mask that keeps the pattern strong at top left and calm in the right column."""
    w, h = size
    fade = Image.new("L", (w // 2, h // 2))
    px = fade.load()
    for y in range(h // 2):
        for x in range(w // 2):
            fx, fy = x * 2.0, y * 2.0
            horizontal = max(0.0, min(1.0, (400.0 - fx) / 260.0))
            vertical = max(0.25, 1.0 - fy / 420.0)
            px[x, y] = int(255 * horizontal * vertical)
    return fade.resize(size, Image.BILINEAR)


def hex_pattern(size, seed):
    """Returns (lines, cells) L masks of a honeycomb; cells lights a few random hexagons."""
    w, h = size
    r = 17.0                       # circumradius of one cell
    dx, dy = math.sqrt(3) * r, 1.5 * r
    lines = Image.new("L", (w * SS, h * SS), 0)
    cells = Image.new("L", (w * SS, h * SS), 0)
    dl, dc = ImageDraw.Draw(lines), ImageDraw.Draw(cells)
    rnd = random.Random(seed)
    row = 0
    y = -r
    while y < h + r:
        x = -dx + (dx / 2 if row % 2 else 0)
        while x < w + dx:
            pts = [((x + r * math.cos(math.radians(60 * k + 30))) * SS,
                    (y + r * math.sin(math.radians(60 * k + 30))) * SS) for k in range(6)]
            dl.line(pts + [pts[0]], fill=255, width=int(SS * 0.9), joint="curve")
            if rnd.random() < 0.16:
                inner = [(x * SS + (px_ - x * SS) * 0.86, y * SS + (py_ - y * SS) * 0.86)
                         for px_, py_ in pts]
                dc.polygon(inner, fill=rnd.choice((90, 150, 255)))
            x += dx
        y += dy
        row += 1
    return lines.resize(size, Image.LANCZOS), cells.resize(size, Image.LANCZOS)


def light_beams(size):
    """Soft diagonal bands of light sweeping across the top band."""
    w, h = size
    beams = Image.new("L", size, 0)
    d = ImageDraw.Draw(beams)
    for x0, width, level in ((150, 70, 26), (250, 26, 20), (300, 120, 12)):
        d.polygon([(x0, 0), (x0 + width, 0), (x0 + width - 160, h), (x0 - 160, h)], fill=level)
    beams = beams.filter(ImageFilter.GaussianBlur(14))
    fade = Image.new("L", (1, h))
    for y in range(h):
        fade.putpixel((0, y), int(255 * max(0.0, 1.0 - y / 200.0)))
    return ImageChops.multiply(beams, fade.resize(size))


def draw_logo(size):
    """Draws the product mark (a roof over a C-shaped key) as RGBA of the given square size."""
    n = size * SS
    u = n / 64.0                   # the mark is designed on a 64-unit grid
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))

    # Roof: a bold chevron in the panel's green, lighter at the ridge.
    roof = Image.new("L", (n, n), 0)
    ImageDraw.Draw(roof).line([(6 * u, 30 * u), (32 * u, 7 * u), (58 * u, 30 * u)],
                              fill=255, width=int(7.5 * u), joint="curve")
    for cx, cy in ((6 * u, 30 * u), (58 * u, 30 * u)):
        ImageDraw.Draw(roof).ellipse((cx - 3.75 * u, cy - 3.75 * u, cx + 3.75 * u, cy + 3.75 * u),
                                     fill=255)
    roof_colour = vertical_gradient((n, n), [(0.0, (176, 246, 60)), (0.5, (118, 214, 0)),
                                             (1.0, (90, 180, 0))]).convert("RGBA")
    img.paste(roof_colour, (0, 0), roof)

    # Key: the bow is an open "C", the shaft leaves through its mouth.
    key = Image.new("L", (n, n), 0)
    dk = ImageDraw.Draw(key)
    cx, cy, rad, stroke = 24 * u, 42 * u, 11.5 * u, 5.5 * u
    dk.arc((cx - rad, cy - rad, cx + rad, cy + rad), start=42, end=318, fill=255,
           width=int(stroke))
    for ang in (42, 318):          # round the ends of the C
        ex = cx + (rad - stroke / 2) * math.cos(math.radians(ang))
        ey = cy + (rad - stroke / 2) * math.sin(math.radians(ang))
        dk.ellipse((ex - stroke / 2, ey - stroke / 2, ex + stroke / 2, ey + stroke / 2), fill=255)
    dk.rounded_rectangle((cx, cy - 2.5 * u, 56 * u, cy + 2.5 * u), radius=2.5 * u, fill=255)
    dk.rounded_rectangle((44 * u, cy, 49 * u, cy + 8 * u), radius=1.5 * u, fill=255)
    dk.rounded_rectangle((51 * u, cy, 56 * u, cy + 6 * u), radius=1.5 * u, fill=255)
    dk.ellipse((cx - 3.2 * u, cy - 3.2 * u, cx + 3.2 * u, cy + 3.2 * u), fill=255)
    key_colour = vertical_gradient((n, n), [(0.0, (255, 255, 255)), (1.0, (206, 236, 232))])
    img.paste(key_colour.convert("RGBA"), (0, 0), key)
    return img.resize((size, size), Image.LANCZOS)


def drop_shadow(base, rect, radius, blur, alpha, offset=(0, 2)):
    """Darkens base around rect with a blurred offset copy of it; rect itself is untouched."""
    x, y, w, h = rect
    m = Image.new("L", base.size, 0)
    ImageDraw.Draw(m).rounded_rectangle(
        (x + offset[0], y + offset[1], x + w + offset[0] - 1, y + h + offset[1] - 1),
        radius=radius, fill=alpha)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    # Pages that leave the panel out then still show the plain ground there.
    ImageDraw.Draw(m).rectangle((x, y, x + w - 1, y + h - 1), fill=0)
    paint(base, (0, 12, 16), m)


def make_background():
    """Returns the 500x350 window background."""
    size = WINDOW
    img = base_ground(size)
    fade = pattern_fade(size)

    lines, cells = hex_pattern(size, seed=0x436F7276)
    paint(img, (120, 236, 214), ImageChops.multiply(scale_mask(lines, 0.16), fade))
    paint(img, (120, 236, 214), ImageChops.multiply(scale_mask(cells, 0.06), fade))
    paint(img, (210, 255, 246), light_beams(size))

    # A fine grain keeps the large gradients from banding once compressed.
    rnd = random.Random(1729)
    grain = Image.new("L", size)
    grain.putdata([128 + rnd.randint(-3, 3) for _ in range(size[0] * size[1])])
    img = Image.merge("RGB", [ImageChops.add(ch, grain, 1.0, -128) for ch in img.split()])

    # Calm the right column where the buttons sit and the bottom edge.
    calm = Image.new("L", size, 0)
    cd = ImageDraw.Draw(calm)
    cd.rectangle((372, 150, 520, 370), fill=70)
    cd.rectangle((-20, 336, 520, 370), fill=40)
    calm = calm.filter(ImageFilter.GaussianBlur(40))
    paint(img, (4, 26, 34), calm)

    # Soft shadow under the page panel; only the margins around it stay visible.
    px, py, pw, ph = PANEL
    drop_shadow(img, (px, py, pw, ph), radius=3, blur=5, alpha=150, offset=(1, 3))

    # Accent rule under the header, fading out to the right.
    rule = Image.new("L", size, 0)
    rd = ImageDraw.Draw(rule)
    for x in range(px, 300):
        a = int(190 * (1.0 - (x - px) / (300.0 - px)) ** 1.5)
        rd.line([(x, 84), (x, 85)], fill=a)
    paint(img, PANEL_RGB, rule)

    # Logo and titles in the top band.
    logo = draw_logo(56)
    glow = Image.new("L", size, 0)
    ImageDraw.Draw(glow).ellipse((14, 12, 92, 80), fill=90)
    paint(img, (90, 200, 190), glow.filter(ImageFilter.GaussianBlur(16)))
    logo_shadow = Image.new("L", size, 0)
    logo_shadow.paste(logo.getchannel("A"), (30, 20))
    paint(img, (0, 20, 24), scale_mask(logo_shadow.filter(ImageFilter.GaussianBlur(2)), 0.6))
    img.paste(logo, (29, 18), logo)

    # The title is drawn large and reduced, with a light stroke for a semi-bold weight.
    title = heavy_text_mask(size, (95, 21), "安装向导", 25, spacing=3, stroke=0.45)
    paint(img, (0, 18, 22), scale_mask(title.transform(
        size, Image.AFFINE, (1, 0, -1, 0, 1, -2)).filter(ImageFilter.GaussianBlur(1.2)), 0.8))
    paint(img, (255, 255, 255), title)
    draw_text(ImageDraw.Draw(img), (96, 55), "Corvane房产中介系统", font(13), (176, 226, 218),
              spacing=1)
    return img


# ---------------------------------------------------------------- buttons

def underlay_at(background, rect, panel):
    """Returns the pixels a button covers: the background, or the green panel where it lies."""
    x, y, w, h = rect
    under = background.crop((x, y, x + w, y + h))
    if panel:
        px, py, pw, ph = PANEL
        ImageDraw.Draw(under).rectangle((px - x, py - y, px + pw - x - 1, py + ph - y - 1),
                                        fill=PANEL_RGB)
    return under


def button_face(under, radius, palette, hover):
    """Draws a rounded gradient face with a bevel highlight onto a copy of under."""
    w, h = under.size
    img = under.copy()
    top, bottom, border, glow_rgb = palette["hover" if hover else "normal"]
    outer = rounded_mask((w, h), radius)
    paint(img, border, outer)
    inner = rounded_mask((w, h), radius - 1, inset=1)
    face = vertical_gradient((w, h), [(0.0, lighten(top, 0.10)), (0.48, top),
                                      (0.52, mix(top, bottom, 0.55)), (1.0, bottom)])
    img.paste(face, (0, 0), inner)
    # Gloss on the upper half and a thin light line just inside the top edge.
    gloss = ImageChops.multiply(inner, vertical_gradient(
        (w, h), [(0.0, (70, 70, 70)), (0.5, (14, 14, 14)), (0.51, (0, 0, 0)),
                 (1.0, (0, 0, 0))]).convert("L"))
    paint(img, (255, 255, 255), gloss)
    line = ImageChops.subtract(inner, rounded_mask((w, h), radius - 1, inset=1).transform(
        (w, h), Image.AFFINE, (1, 0, 0, 0, 1, -1)))
    paint(img, (255, 255, 255), scale_mask(line, 0.45))
    if glow_rgb is not None:
        ring = ImageChops.subtract(outer, rounded_mask((w, h), radius - 2, inset=2))
        paint(img, glow_rgb, scale_mask(ring, 0.55))
    return img


# (top, bottom, border, inner ring) per state; hover is the same hue, brighter.
GREEN = {"normal": ((106, 196, 24), (46, 132, 8), (26, 84, 12), None),
         "hover": ((146, 232, 48), (78, 176, 16), (40, 112, 14), (220, 255, 160))}
TEAL = {"normal": ((30, 118, 132), (10, 70, 84), (6, 44, 54), None),
        "hover": ((52, 158, 174), (20, 104, 120), (10, 62, 74), (170, 240, 232))}


def make_wide_button(background, label, hover):
    """Returns the 110x40 green Next/Install face placed over the right column."""
    under = underlay_at(background, NEXT_RECT, panel=False)
    img = button_face(under, 7, GREEN, hover)
    spacing = 6 if len(label) == 2 else 2
    centred_text(img, (0, 0) + under.size, label, font(17), (255, 255, 255),
                 shadow=(14, 60, 4, 200), spacing=spacing, dy=-1)
    return img


def make_browse(hover):
    """Returns the 50x22 teal Browse face that sits on the green panel."""
    under = Image.new("RGB", BROWSE_SIZE, PANEL_RGB)
    img = button_face(under, 4, TEAL, hover)
    centred_text(img, (0, 0) + BROWSE_SIZE, "浏览", font(12), (255, 255, 255),
                 shadow=(0, 30, 36, 170), spacing=2)
    return img


def make_finish(background, hover):
    """Returns the 250x70 'open now' face shown over the finished progress page."""
    under = underlay_at(background, FINISH_RECT, panel=False)
    w, h = under.size
    # A soft shadow first; the face then takes its corners from the shadowed underlay.
    img = under.copy()
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).rounded_rectangle((2, 4, w - 3, h - 2), radius=10, fill=110)
    paint(img, (0, 20, 24), m.filter(ImageFilter.GaussianBlur(1.5)))
    face_box = (2, 2, w - 2, h - 3)
    img.paste(button_face(img.crop(face_box), 10, TEAL, hover), face_box[:2])

    label_font = font(26)
    arrow_w, gap = 16, 12
    d = ImageDraw.Draw(img)
    x0, y0, x1, y1 = text_ink_box(d, "立即打开", label_font, 4)
    total = (x1 - x0) + gap + arrow_w
    left = (w - total) // 2
    centred_text(img, (left, 0, x1 - x0, h - 1), "立即打开", label_font, (255, 255, 255),
                 shadow=(0, 26, 32, 200), spacing=4, dy=-1)
    # A round badge with a chevron to the right of the words.
    bx, by = left + (x1 - x0) + gap, (h - 1) // 2 - 1
    badge = Image.new("L", (w * SS, h * SS), 0)
    bd = ImageDraw.Draw(badge)
    bd.ellipse(((bx - 1) * SS, (by - 9) * SS, (bx + 17) * SS, (by + 9) * SS), fill=255)
    chevron = Image.new("L", (w * SS, h * SS), 0)
    ImageDraw.Draw(chevron).line(
        [((bx + 6) * SS, (by - 4.5) * SS), ((bx + 10.5) * SS, by * SS),
         ((bx + 6) * SS, (by + 4.5) * SS)], fill=255, width=int(2.2 * SS), joint="curve")
    paint(img, PANEL_RGB if not hover else (160, 240, 60), badge.resize((w, h), Image.LANCZOS))
    paint(img, (10, 70, 84), chevron.resize((w, h), Image.LANCZOS))
    return img


def make_close(background, hover):
    """Returns the 24x24 close cross; the hover face is a red rounded square."""
    under = underlay_at(background, CLOSE_RECT, panel=False)
    w, h = under.size
    img = under.copy()
    if hover:
        paint(img, (222, 68, 56), rounded_mask((w, h), 5, inset=1))
        top = ImageChops.multiply(rounded_mask((w, h), 5, inset=1), vertical_gradient(
            (w, h), [(0.0, (60, 60, 60)), (0.5, (0, 0, 0)), (1.0, (0, 0, 0))]).convert("L"))
        paint(img, (255, 255, 255), top)
    cross = Image.new("L", (w * SS, h * SS), 0)
    cd = ImageDraw.Draw(cross)
    a, b, stroke = 7.0 * SS, 17.0 * SS, int(1.9 * SS)
    cd.line([(a, a), (b, b)], fill=255, width=stroke)
    cd.line([(a, b), (b, a)], fill=255, width=stroke)
    cross = cross.resize((w, h), Image.LANCZOS)
    paint(img, (255, 255, 255) if hover else (214, 236, 232), cross)
    return img


# ------------------------------------------------------------------- icon

def make_icon_image():
    """Returns the 32x32 RGBA window icon: the mark on a rounded teal tile."""
    n = 32 * SS
    tile = vertical_gradient((n, n), [(0.0, (30, 112, 124)), (1.0, (8, 50, 62))])
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, n - 1, n - 1), radius=7 * SS, fill=255)
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    img.paste(tile, (0, 0), mask)
    logo = draw_logo(26)
    icon = img.resize((32, 32), Image.LANCZOS)
    icon.alpha_composite(logo, (3, 2))
    return icon


def ico_bytes(rgba):
    """Encodes one 32x32 RGBA image as a .ico with a 32-bpp BGRA DIB and its AND mask."""
    w, h = rgba.size
    header = struct.pack("<3H", 0, 1, 1)
    xor = bytearray()
    for y in range(h - 1, -1, -1):       # DIB rows run bottom-up
        for x in range(w):
            r, g, b, a = rgba.getpixel((x, y))
            xor += bytes((b, g, r, a))
    row_bytes = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):       # 1 = transparent, for loaders that ignore alpha
        row = bytearray(row_bytes)
        for x in range(w):
            if rgba.getpixel((x, y))[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    dib = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = dib + bytes(xor) + bytes(mask)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


# ------------------------------------------------------------------ texts

def check(condition, message):
    """Stops the run with message when condition fails (kept under python -O too)."""
    if not condition:
        raise SystemExit("make_assets: " + message)


def crlf_gbk(lines):
    """Joins lines with CR LF (none after the last) and encodes them as GBK."""
    return "\r\n".join(lines).encode("gbk")


def licence_bytes():
    """Returns the licence text, checked against its fixed line and byte counts."""
    data = crlf_gbk(LICENCE_LINES)
    check(LICENCE_LINES[0] == "用户许可协议:", "licence must open with its title line")
    check(len(LICENCE_LINES) == LICENCE_LINE_COUNT,
          "licence has %d lines, needs %d" % (len(LICENCE_LINES), LICENCE_LINE_COUNT))
    check(data.count(b"\r\n") == LICENCE_LINE_COUNT - 1, "a licence line holds a line break")
    check(len(data) == LICENCE_BYTE_COUNT,
          "licence is %d bytes, needs %d" % (len(data), LICENCE_BYTE_COUNT))
    return data


def credit_bytes():
    """Returns the two-line credit text, checked to fit its box at 12 px."""
    fnt = font(12)
    for line in CREDIT_LINES:
        check(fnt.getlength(line) <= CREDIT_MAX_WIDTH - 8, "credit line too wide: " + line)
        # 16 bytes is 96 px with a 6/12-px ANSI/CJK bitmap face.
        check(len(line.encode("gbk")) <= 16, "credit line too long: " + line)
    return crlf_gbk(CREDIT_LINES)


# ---------------------------------------------------------------- outputs

def build():
    """Returns {file name: bytes} for every file written into assets/."""
    bg = make_background()
    images = {
        "background.jpg": bg,
        "next.jpg": make_wide_button(bg, "下一步", False),
        "next_hover.jpg": make_wide_button(bg, "下一步", True),
        "install.jpg": make_wide_button(bg, "安装", False),
        "install_hover.jpg": make_wide_button(bg, "安装", True),
        "close.jpg": make_close(bg, False),
        "close_hover.jpg": make_close(bg, True),
        "browse.jpg": make_browse(False),
        "browse_hover.jpg": make_browse(True),
        "finish.jpg": make_finish(bg, False),
        "finish_hover.jpg": make_finish(bg, True),
    }
    out = {}
    for name, img in images.items():
        buf = io.BytesIO()
        img.convert("RGB").save(buf, "JPEG", **JPEG_OPTIONS)
        out[name] = buf.getvalue()
    out["icon.ico"] = ico_bytes(make_icon_image())
    out["licence.txt"] = licence_bytes()
    out["credit.txt"] = credit_bytes()
    return out


def preview(outputs, path):
    """Composes the wizard's pages from the encoded files into one PNG for review."""

    def load(name):
        return Image.open(io.BytesIO(outputs[name])).convert("RGB")

    def page(button, browse=None, finish=None, close="close.jpg", text=None):
        img = load("background.jpg")
        px, py, pw, ph = PANEL
        d = ImageDraw.Draw(img)
        d.rectangle((px, py, px + pw - 1, py + ph - 1), fill=PANEL_RGB)
        if finish is not None:
            x, y, w, h = PROGRESS_RECT
            d.rectangle((x, y, x + w - 1, y + h - 1), outline=(255, 255, 255), width=1)
            d.rectangle((x + 2, y + 2, x + w - 3, y + h - 3), fill=(255, 255, 255))
            img.paste(load(finish), FINISH_RECT[:2])
        f15 = font(15)
        for i, line in enumerate(text or []):
            d.text((px + 14, py + 14 + i * 22), line, font=f15, fill=(255, 255, 255))
        if browse:
            img.paste(load(browse), (px + pw - 50 - 14, py + 120))
            d.rectangle((px + 14, py + 120, px + pw - 50 - 22, py + 141), fill=(255, 255, 255))
            d.text((px + 18, py + 123), "C:\\Program Files\\Corvane", font=font(12),
                   fill=(0, 0, 0))
        if button:
            img.paste(load(button), NEXT_RECT[:2])
        img.paste(load(close), CLOSE_RECT[:2])
        f12 = font(12)
        for i, line in enumerate(CREDIT_LINES):
            d.text((376, 232 + i * 16), line, font=f12, fill=(255, 255, 255))
        return img

    pages = [
        page("next.jpg", text=["欢迎使用 Corvane房产中介系统 安装向导。",
                                "本向导将引导您完成软件的安装。",
                                "请点击“下一步”继续。"]),
        page("install_hover.jpg", browse="browse.jpg", close="close_hover.jpg",
             text=["请选择安装位置：", "", "所需空间：86 MB"]),
        page("next_hover.jpg", browse="browse_hover.jpg", text=["悬停状态"]),
        page(None, finish="finish.jpg", text=["安装完成！"]),
        page(None, finish="finish_hover.jpg", text=["安装完成！（悬停）"]),
    ]
    icon = Image.open(io.BytesIO(outputs["icon.ico"]))
    sheet = Image.new("RGB", (1010, 3 * 360), (60, 60, 60))
    for i, p in enumerate(pages):
        sheet.paste(p, ((i % 2) * 510, (i // 2) * 360))
    icon_big = icon.convert("RGBA").resize((128, 128), Image.NEAREST)
    spot = (510 + 40, 2 * 360 + 40)
    sheet.paste(icon_big, spot, icon_big)
    sheet.paste(icon.convert("RGBA"), (spot[0] + 160, spot[1]), icon.convert("RGBA"))
    sheet.save(path)


def main(argv):
    """Writes the assets, or only a preview sheet when --preview is given."""
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", metavar="PNG", help="write a composed preview instead")
    args = parser.parse_args(argv)
    outputs = build()
    if args.preview:
        preview(outputs, args.preview)
        return 0
    os.makedirs(ASSETS, exist_ok=True)
    for name, data in sorted(outputs.items()):
        with open(os.path.join(ASSETS, name), "wb") as fh:
            fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
