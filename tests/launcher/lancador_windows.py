#!/usr/bin/env python3
"""Cross-builds the Windows launcher (MinGW-w64) and reads the program back:
a GUI program without a console, importing only system libraries and the
services it calls (the version service looked up at run time, not linked),
whose only resource is one icon group holding the six images of
icons/tarvelopos.ico, byte for byte.

    lancador_windows.py <source tree> <build folder> [--werror]

Exit 77 (skipped) when the cross compiler is not installed."""
import os, shutil, struct, subprocess, sys

RT_ICON, RT_GROUP_ICON = 3, 14
DLLS_SISTEMA = {'kernel32.dll', 'user32.dll', 'msvcrt.dll'}
SERVICOS = {'GetModuleHandleW', 'GetProcAddress', 'GetModuleFileNameW', 'GetFileAttributesW',
            'CreateProcessW', 'GetLastError', 'CloseHandle', 'MessageBoxW'}


class Pe:
    """The few parts of a PE32+ file this check reads."""

    def __init__(self, dados):
        self.d = dados
        pe = struct.unpack_from('<I', dados, 0x3C)[0]
        assert dados[pe:pe + 4] == b'PE\0\0', 'not a PE file'
        nsec, = struct.unpack_from('<H', dados, pe + 6)
        tam_opc, = struct.unpack_from('<H', dados, pe + 20)
        opc = pe + 24
        assert struct.unpack_from('<H', dados, opc)[0] == 0x20B, 'not PE32+'
        self.subsistema, = struct.unpack_from('<H', dados, opc + 68)
        ndir, = struct.unpack_from('<I', dados, opc + 108)
        self.diretorios = [struct.unpack_from('<II', dados, opc + 112 + 8 * i) for i in range(ndir)]
        self.seccoes = []
        for i in range(nsec):
            s = opc + tam_opc + 40 * i
            vtam, vaddr, rtam, rptr = struct.unpack_from('<IIII', dados, s + 8)
            self.seccoes.append((vaddr, max(vtam, rtam), rptr))

    def off(self, rva):
        for vaddr, tam, rptr in self.seccoes:
            if vaddr <= rva < vaddr + tam:
                return rva - vaddr + rptr
        raise ValueError('RVA %#x outside every section' % rva)

    def texto(self, rva):
        o = self.off(rva)
        return self.d[o:self.d.index(b'\0', o)].decode('ascii')

    def importacoes(self):
        """{dll in lower case: set of imported names}"""
        rva, _ = self.diretorios[1]
        r, o = {}, self.off(rva)
        while True:
            ilt, _, _, nome, iat = struct.unpack_from('<IIIII', self.d, o)
            if nome == 0:
                return r
            nomes, t = set(), self.off(ilt or iat)
            while True:
                v, = struct.unpack_from('<Q', self.d, t)
                if v == 0:
                    break
                if not v >> 63:
                    nomes.add(self.texto((v & 0x7FFFFFFF) + 2))
                t += 8
            r[self.texto(nome).lower()] = nomes
            o += 20

    def recursos(self):
        """{type: {id: bytes}} of a resource tree with numeric types and ids."""
        rva, _ = self.diretorios[2]
        if rva == 0:
            return {}
        base = self.off(rva)

        def entradas(o):
            nomeadas, ids = struct.unpack_from('<HH', self.d, o + 12)
            for i in range(nomeadas + ids):
                nome, alvo = struct.unpack_from('<II', self.d, o + 16 + 8 * i)
                yield nome, alvo

        r = {}
        for tipo, a1 in entradas(base):
            assert not tipo >> 31 and a1 >> 31, 'named resource type'
            r[tipo] = {}
            for ident, a2 in entradas(base + (a1 & 0x7FFFFFFF)):
                assert a2 >> 31, 'resource without a language level'
                for _, a3 in entradas(base + (a2 & 0x7FFFFFFF)):
                    drva, dtam = struct.unpack_from('<II', self.d, base + a3)
                    o = self.off(drva)
                    r[tipo][ident] = self.d[o:o + dtam]
        return r


def imagens_ico(dados):
    """[(width, height, bytes)] of an .ico file."""
    reservado, tipo, n = struct.unpack_from('<HHH', dados, 0)
    assert (reservado, tipo) == (0, 1), 'not an icon file'
    r = []
    for i in range(n):
        w, h, _, _, _, _, tam, pos = struct.unpack_from('<BBBBHHII', dados, 6 + 16 * i)
        r.append((w or 256, h or 256, dados[pos:pos + tam]))
    return r


def verificar(exe, ico):
    falhas = []
    pe = Pe(open(exe, 'rb').read())
    if pe.subsistema != 2:
        falhas.append('subsystem %d, not a Windows GUI program (2)' % pe.subsistema)
    imp = pe.importacoes()
    outras = set(imp) - DLLS_SISTEMA
    if outras:
        falhas.append('imports libraries that are not part of Windows: %s' % sorted(outras))
    nomes = set().union(*imp.values()) if imp else set()
    if SERVICOS - nomes:
        falhas.append('does not import %s' % sorted(SERVICOS - nomes))
    if 'RtlGetVersion' in nomes or 'ntdll.dll' in imp:
        falhas.append('links the version service instead of looking it up at run time')
    rec = pe.recursos()
    if set(rec) != {RT_ICON, RT_GROUP_ICON}:
        falhas.append('resource types %s; only the icon (3) and its group (14) belong there' % sorted(rec))
        return falhas
    grupos = rec[RT_GROUP_ICON]
    if len(grupos) != 1:
        return falhas + ['%d icon groups, not one' % len(grupos)]
    grupo = next(iter(grupos.values()))
    _, _, n = struct.unpack_from('<HHH', grupo, 0)
    esperadas = imagens_ico(open(ico, 'rb').read())
    if n != 6 or len(esperadas) != 6:
        falhas.append('the icon group holds %d images, the icon file %d; six are wanted' % (n, len(esperadas)))
    for i in range(min(n, len(esperadas))):
        w, h, _, _, _, _, tam, ident = struct.unpack_from('<BBBBHHIH', grupo, 6 + 14 * i)
        ew, eh, img = esperadas[i]
        if (w or 256, h or 256) != (ew, eh) or rec[RT_ICON].get(ident) != img:
            falhas.append('image %d of the group (%dx%d) differs from the icon file' % (i, w or 256, h or 256))
    return falhas


def main():
    fonte, pasta = sys.argv[1], sys.argv[2]
    if not shutil.which('x86_64-w64-mingw32-g++') or not shutil.which('x86_64-w64-mingw32-windres'):
        print('MinGW-w64 (g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64) is not installed')
        return 77
    config = ['cmake', '-S', os.path.join(fonte, 'launcher'), '-B', pasta, '-DCMAKE_BUILD_TYPE=Release',
              '-DCMAKE_TOOLCHAIN_FILE=' + os.path.join(fonte, 'cmake', 'mingw-w64-x86_64.cmake'),
              '-DTARVELO_AVISOS_ERROS=' + ('ON' if '--werror' in sys.argv else 'OFF')]
    if shutil.which('ninja'):
        config += ['-G', 'Ninja']
    for cmd in (config, ['cmake', '--build', pasta]):
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            print(r.stdout)
            return 1
    falhas = verificar(os.path.join(pasta, 'TarveloPOS.exe'), os.path.join(fonte, 'icons', 'tarvelopos.ico'))
    for f in falhas:
        print('TarveloPOS.exe: ' + f)
    return 1 if falhas else 0


if __name__ == '__main__':
    sys.exit(main())
