// Messages and error texts: the numbered message table, error names and areas, and the error display.
#include "core/messages.h"

#include <cstdio>
#include <iterator>

#include "core/errors.h"
#include "core/language.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/strconvert.h"
#include "core/strsearch.h"
#include "core/strshape.h"
#include "core/stritems.h"
#include "core/tempstack.h"

namespace {

// Turns message numbers and run codes into display texts and reports errors to the user. msgText
// takes a message from the language text, or from the built-in table when no language text is
// present, and msgItem cuts one comma-separated item out of it. errorName, errorText and
// errorMessage build on these, adding the name, the warning form, and the area and detail of the
// last recorded error. showRunError passes the result to the installed message box, standard error
// and the log, and then clears the stored detail. Composed texts lie on the temporary stack, so a
// caller's mark decides how long they last.
struct BuiltinMessage {
  uint16_t number;
  StrRef text;
};

// The built-in Spanish texts, Latin-1 bytes, sorted by number. A record may
// hold an unquoted TAB; what follows it is not part of the message.
constexpr BuiltinMessage kMessages[] = {
    {0, "Cancelado por el usuario,Expresion Nula,Aviso Indefinido,Tipo Atipico,Datos incorrectos,No "
        "hay datos,Tipos Incompatibles,Fallo de loop,Disco (I/O),Fichero I/O,Ejecuci\xf3n de "
        "Procedimiento,PRCSTCKERROR,TRANSUPERROR,VARHANDLERROR,de Lectura,de Escritura,de Apertura,"
        "de Red,BADEXPRESION,Interno,FARHEAPINIERR,de Entorno de Pantalla,INDEXCMDERROR,OUTOFMEMORY,"
        "STRINGTOOLONG,SINTAXERROR,FEATUREREMOVED,DIMSTRUCERROR,BADSTRINGTYPE,BADFILENUMBER,"
        "FORMATFAILURE,STRCONCATERR,MEMORYALLOCERR,EXPCALCERROR,LOADSTRERROR,VARNAMEERROR,"
        "BADCOMMANDLINE,STROUTBOUND,MEMTESTERROR,FILEOUTBOUND,SQLERROR,Datos Incorrectos,Fichero no "
        "encontrado,Fichero Existente,Apertura de Ficheros,CHILDEXECERROR,DATAOUTBOUND,FILENOTINIT,"
        "COMMONCTLERROR,DEVICETIMEOUT,DEVICEIOERROR,SYSTEMCMDERROR,Chequeo de usuario,Permiso "
        "denegado,StructMemError,ScreenStructErr,Memory Leaks,Windows Control Error,Memory Overflow,"
        "Variable ScreenField,Flujo de programa incorrecto,,Datos Existentes,Solamente Acceso Local,"
        "Soporte Grafico Insuficiente,Dispositivo en Uso,Dispositivo no encontrado"_sr},
    {1, "Limpiar,Primero,Anterior,Recargar,Siguiente,Ultimo,Seleccionar,Grabar,Insertar,Anular,"
        "Listado,Pg.Sig,Pg.Ant,Importar,Modo,Anular Doc,Impresion,Sel.Tabla"_sr},
    {2, "Pulse Enter para continuar"_sr},
    {3, "Los cambios se aplicar\xe1n tras reiniciar."_sr},
    {4, "Fichero no encontrado:%s"_sr},
    {5, "Proceso Completado Satisfactoriamente"_sr},
    {6, "Cancelado por el Usuario"_sr},
    {7, "Datos no Encontrados"_sr},
    {8, "Precauci\xf3n "_sr},
    {9, "Error "_sr},
    {10, "No definido"_sr},
    {11, "Ss,Nn"_sr},
    {12, "Mensaje Informativo"_sr},
    {13, "Alerta de Mensaje Fatal"_sr},
    {14, "Solicitud de Informaci\xf3n"_sr},
    {15, "Permiso denegado"_sr},
    {16, "Proceso en progreso....."_sr},
    {17, "Parametros incorrectos para campo de pantalla%s\r\n (%s)"_sr},
    {18, "Posible perdida de datos."_sr},
    {19, "NS;,NO,SI;Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,Octubre,Noviembre,"
         "Diciembre;[$1] de [$2] de [$3]"_sr},
    {20, "Cancelar, Por favor confirmar"_sr},
    {21, "Error de conexi\xf3n SQL"_sr},
    {22, "Mantenimiento de Ficheros,Captura de Datos"_sr},
    {23, "Clave no encontrada,Fin de fichero,,,Clave incorrecta,Clave Repetida,Datos Cambiados. "
         "Grabaci\xf3n canceleda,Datos Cambiados. Confirmar,Contrase\xf1" "as no coinciden"_sr},
    {24, "Modificaci\xf3n de Clave descartada"_sr},
    {25, "\xbf" "Confirma la eliminaci\xf3n?"_sr},
    {26, "Visualizar,Insertar,Eliminar,Buscar"_sr},
    {27, "Datos Cabecera,Tipo de Documento,Busqueda,Edicion,Edicion lineas,Edicion res\xfamen,Datos "
         "grabados,Nueva alta,Modificaci\xf3n,Modo Inserci\xf3n,Modo Mantenimiento,Impres.Desact.,"
         "Impres.Act.,Solo Consulta"_sr},
    {28, "Nuevo,Inic.,Ant.,Sig.,Ult.,Buscar,Grabar,Borrar"_sr},
    {29, "Cancelar,Buscar,Grabar,Insertar,Anular Lin.,Importar,Anular Doc.,Modo Impr."_sr},
    {30, "Cancelar,PgAnt.,PgSig.,Grabar,Insertar,Anular,Importar,Modo"_sr},
    {31, "Proceso no definido"_sr},
    {32, "Aun hay ventanas abiertas (%i Pantallas, %i Ventanas)"_sr},
    {33, "Recuerde sus Copias de Seguridad\t\r\n\xbf" "Desea Cerrar la aplicacion? (%i Pantallas, %i "
         "Ventanas)"_sr},
    {34, "Selecci\xf3n de Aplicaci\xf3n"_sr},
    {35, "Debe efectuar una configuraci\xf3n en la carpeta por defecto.\r\nConsulte la "
         "documentaci\xf3n"_sr},
    {36, "%s (Aplicaci\xf3n desconocida)"_sr},
    {37, "Solo disponible en Busqueda"_sr},
    {38, "Solo disponible en Modo Mantenimiento,Para a\xf1" "adir datos es recomendable usar el mode "
         "de Inserci\xf3n"_sr},
    {39, "\xbf" "Continuar?"_sr},
    {40, "\xbf" "Desea ver Incidencias?"_sr},
    {41, "Pagina Html no definida"_sr},
    {42, "Error en Html Parser/Nav"_sr},
    {43, "Html environ initialization Error"_sr},
    {44, "DefParms File Load Error"_sr},
    {45, "Parsing page Error"_sr},
    {46, "Control Command Error"_sr},
    {47, "Form Log failure"_sr},
    {48, "Query Params Error"_sr},
    {49, "Seleccione su opci\xf3n"_sr},
    {50, "Sobreescribir?"_sr},
    {51, "Confirmaci\xf3n de Transacci\xf3n"_sr},
    {52, "No se ha definido ning\xfan modo de Transacci\xf3n"_sr},
    {53, "No se ha definido ninguna tabla de Transacci\xf3n"_sr},
    {54, "tabla SQL externa no definida"_sr},
    {55, "Datos de Transacci\xf3n necesarios"_sr},
    {56, "'Nombre del Archivo:':'A40'"_sr},
    {57, "L\xedmites de Transacci\xf3n"_sr},
    {58, "Ventana de Importaci\xf3n"_sr},
    {59, "Eliminando %s en %s,Actualizando %s en %s"_sr},
    {60, "Todos (%s),%s"_sr},
    {61, "Ficheros de Estructura (%s),%s"_sr},
    {62, "Ficheros de Pantalla (%s),%s"_sr},
    {63, "Ficheros de Plantilla de Impresi\xf3n (%s),%s"_sr},
    {64, "Ficheros de Procedimientos (%s),%s"_sr},
    {65, "Ficheros de Selecci\xf3n de Aplicaci\xf3n (%s),%s"_sr},
    {66, "Ficheros de Men\xfa (%s),%s"_sr},
    {67, "Ficheros PDF (%s),%s"_sr},
    {68, "Ficheros de Texto (%s),%s"_sr},
    {69, "Carpeta,Archivo"_sr},
    {70, "Ayuda"_sr},
    {71, "P\xe1ginas de Ayuda"_sr},
    {72, "Pagina de Ayuda no definida"_sr},
    {73, "Ventana Desconocida %s"_sr},
    {74, "Variables y Funciones"_sr},
    {75, "Acerca de"_sr},
    {77, "AvPag/RePag"_sr},
    {78, "Destino es mas reciente que el origen"_sr},
    {79, "Configuraci\xf3n"_sr},
    {80, "(Mayor que),(Menor que), (Igual a),(Desde),(Hasta),(Distinto de)"_sr},
    {81, "Captura de Limites de Informe"_sr},
    {82, "Selecci\xf3n de Dispositivo"_sr},
    {83, "Vel.:,Paridad:,Lineas:,Ancho:,Paso:,Mostrar"_sr},
    {84, "No se ha seleccionado nada"_sr},
    {85, "Selecci\xf3n de Tabla"_sr},
    {86, "Selecci\xf3n de Campos de Limites"_sr},
    {87, "Actualizacion Relacional"_sr},
    {88, "Selecci\xf3n de Fichero"_sr},
    {89, "Relativa,Secuencial,Delimitada,Listado"_sr},
    {90, "Acceso a Base de datos,Acceso a [$]"_sr},
    {91, "'Servidor:':'A30'::%s,'Base:':'A30'::%s,'Usuario:':'A30'::%s,'Contrase\xf1" "a:':'P30'::%s,"
         "'Recordar (S/N):':'L1'"_sr},
    {92, "'Servidor:':'A30'::%s,'Base:':'A30','Usuario:':'A30'::'postgres','Contrase\xf1" "a:':'P30'"_sr},
    {93, "'Servidor:':'A30'::%s,'Usuario:':'A30'::'postgres','Contrase\xf1" "a:':'P30'"_sr},
    {94, "'Tipo de Actualizaci\xf3n Relacional:':'N1'"_sr},
    {95, "'Fichero:':'A255'::'%s','Modo a\xf1" "adir:':'L1'::'1'"_sr},
    {96, "Selecci\xf3n de Campos"_sr},
    {97, "\xbfSalvar esta Configuraci\xf3n?"_sr},
    {98, "Selecci\xf3n de Transacci\xf3n"_sr},
    {99, "Expresion de Actualizaci\xf3n"_sr},
    {100, "'Expresion de Actualizaci\xf3n:':'A256'"_sr},
    {101, "Contados %s registros (%s ignorados) en %s"_sr},
    {102, "'Usuario:':'A30'"_sr},
    {103, "'Contrase\xf1" "a:':'P30','Confirmacipn:':'P30'"_sr},
    {104, "'Recordar (S/N):':'L1'"_sr},
    {105, "Cerrar la conexi\xf3n %s ?"_sr},
    {110, "'Informes','\tCrear Nuevo,[$]','\tInformes,[$]%APNAME%report.ppn'"_sr},
    {111, "'Transacciones','\tSafety Backups','\t\tConfiguraci\xf3n,Copy 2','\t\tCopiar,Copy 0',"
          "'\t\tRestaurar,Copy 1','\tExportaciones','\t\tRelativa,[$]4','\t\tSecuencial,[$]20',"
          "'\t\tDelimitada,[$]52','\t\tListado,[$]16404','\tImportaciones','\t\tRelativa,[$]5',"
          "'\t\tSecuencial,[$]21','\t\tDelimitada,[$]53','\tInternas','\t\tContador,[$]128',"
          "'\t\tActualizacion,[$]1','\t\tActualizacion Relacional,[$]3','\t\tDesactualizacion "
          "Relacional,[$]11','\t\tAnulacion,[$]8','\tPredefinidas,[$]0'"_sr},
    {112, "Un Programa Externo ha terminado con un error %s"_sr},
    {113, "'Titulo del Documento:':'A40','Multilinea:':'L1','Evitar en menu:':'L1'"_sr},
    {114, "Selection de Informe"_sr},
    {115, "Ultima sesion interrumpida. Recuperacion de datos"_sr},
    {116, "'Nueva Aplicacion:':'A20'"_sr},
    {118, "'Carpeta Servidor SQL:':'A80'::'%s','Carpeta LAN:':'A80'::'%s' /FLDBUTTONS$=',PATH'"_sr},
    {119, "'Reorganizacion,Reorg'"_sr},
    {120, "'Ayuda','\tAyuda,Help','\tAcerca de,Help About'"_sr},
    {121, "Solo se realiz\xf3 la copia del Servidor"_sr},
    {122, "Se ha recibido un formulario con la siguiente informacion:"_sr},
    {123, "Este es un envio autom\xe1tico. Por favor, no responda."_sr},
    {130, "Salir,Imprimir,Grabar"_sr},
    {132, "Conectando a %s"_sr},
    {133, "Disconectando %s"_sr},
    {134, "Credenciales,Preferencias"_sr},
    {135, "Panel de Control de Actualizaciones-'Comprobar actualizaciones:':'L1'::'[$1]','Carpeta de "
          "destino:':'A80'::'[$2]','Utilidad de actualizacion:':'A80'::'[$3]','Ultima "
          "actualizacion:':'D8'::'[$4]','{-1,+12}a ':'T8'::'[$5]','{-1,}Usar SSH:':'L1'::'[$6]',"
          "'Comprobar actualizaciones ahora:':'L1'::0"_sr},
    {136, "Empresa,Nombre,Apellidos,Id.Fiscal,Direcci\xf3n,Persona de contacto,C.P.,Poblaci\xf3n,"
          "Telefono,Email"_sr},
    {137, "Personalizaci\xf3n de Color,           Color de Texto         Color de Fondo"_sr},
    {138, "'{2,2}   Windows: ':'S20'::'[$1]','{2,35}':'S20'::'[$2]','{5,4}Casillas: ':'S20'::'[$3]',"
          "'{5,35}':'S20'::'[$4]','{8,2}   Botones: ':'S20'::'[$5]','{8,35}':'S20'::'[$6]','{11,"
          "2}Cuadricula: ':'S20'::'[$5]','{11,35}':'S20'::'[$6]' /MENU$=\"'[$]','[$]','[$]','[$]',"
          "'[$]','[$]','[$]','[$]'\""_sr},
    {139, "'Denominaci\xf3n:':'A30'::'[$1]','Origen de datos:':'A60'::'[$2]','Carpeta a "
          "actualizar:':'A60'::'[$3]'"_sr},
    {140, "Se actualizara la carpeta [$].,Actualizaci\xf3n concluida. %i archivos actualizados,La "
          "carpeta [$] no puede actualizarse. No puede haver usuarios conectados durante la "
          "actualizaci\xf3n"_sr},
    {141, "Reinicio de contrase\xf1" "as,Servidor desconocido"_sr},
};

// The number of records, not the highest message number: the numbering has gaps, such as 76 and
// 106 to 109, so a message number cannot serve as an index.
constexpr uint16_t kMessageCount = std::size(kMessages);

// The lookup halves the table, so it must stay in number order.
constexpr bool numbersAscend() {
  // Each record is compared with the one before it, and equal numbers fail too, so a duplicate
  // cannot hide behind the first match.
  for (uint16_t i = 1; i < kMessageCount; ++i)
    if (kMessages[i - 1].number >= kMessages[i].number) return false;
  return true;
}
// Checked while compiling: a record added in the wrong place stops the build instead of making
// some numbers impossible to find at run time.
static_assert(numbersAscend(), "built-in messages out of order");

// English names of the codes from 122 on, in code order.
constexpr RunCode kFirstNamed = 122;
// The index is the code minus 122, so an entry may not be dropped or inserted in the middle. The
// empty entry holds the place of code 183; without it every later name would belong to the wrong
// code.
constexpr StrRef kEnglishNames[] = {
    "User Canceled"_sr, "Null Expression"_sr, "Undef.Warning"_sr, "Type Warning"_sr, "Bad user data"_sr,
    "Out of Data"_sr, "Type Mismatch"_sr, "Loop Failure"_sr, "Disk I/O"_sr, "File I/O"_sr,
    "Procedure Execution"_sr, "PRCSTCKERROR"_sr, "TRANSUPERROR"_sr, "VARHANDLERROR"_sr, "DISKREADERROR"_sr,
    "DISKWRITERROR"_sr, "DISKOPENERROR"_sr, "NETACCESERROR"_sr, "BADEXPRESION"_sr, "INTERNALERROR"_sr,
    "FARHEAPINIERR"_sr, "Screen Environ"_sr, "INDEXCMDERROR"_sr, "OUTOFMEMORY"_sr, "STRINGTOOLONG"_sr,
    "SINTAXERROR"_sr, "FEATUREREMOVED"_sr, "DIMSTRUCERROR"_sr, "BADSTRINGTYPE"_sr, "BADFILENUMBER"_sr,
    "FORMATFAILURE"_sr, "STRCONCATERR"_sr, "MEMORYALLOCERR"_sr, "EXPCALCERROR"_sr, "LOADSTRERROR"_sr,
    "VARNAMEERROR"_sr, "BADCOMMANDLINE"_sr, "STROUTBOUND"_sr, "MEMTESTERROR"_sr, "FILEOUTBOUND"_sr,
    "SQLERROR"_sr, "Bad input data"_sr, "File Not Found"_sr, "File Exist"_sr, "File Opening"_sr,
    "CHILDEXECERROR"_sr, "DATAOUTBOUND"_sr, "FILENOTINIT"_sr, "COMMONCTLERROR"_sr, "DEVICETIMEOUT"_sr,
    "DEVICEIOERROR"_sr, "SYSTEMCMDERROR"_sr, "User Check Fail"_sr, "Permission Denied"_sr,
    "StructMemError"_sr, "ScreenStructErr"_sr, "Memory Leaks"_sr, "Windows Control Error"_sr,
    "Memory Overflow"_sr, "Variable ScreenField"_sr, "Script Flow Failure"_sr, ""_sr,
    "Data Already exist"_sr, "Only Local Access"_sr, "Graphic Support Low"_sr, "Device or File Busy"_sr,
    "Device not found"_sr, "Lang Files Missing"_sr,
};

// Error areas 1 to 31, in area order.
constexpr StrRef kAreaNames[] = {
    "STRINGINIT"_sr, "STRINGASSIGN"_sr, "STRCONCAT"_sr, "VARNMASSIGN"_sr, "DataFileCtrl"_sr,
    "IndexDelete"_sr, "SQLCONNECT"_sr, "SQLEXEC"_sr, "EXEC_COMPILER"_sr, "Malloc-MemAcums"_sr,
    "ExecRunTime"_sr, "VarStruct"_sr, "ExpExec"_sr, "Sort"_sr, "BufferFld"_sr, "DynStrings"_sr,
    "StructFuncs"_sr, "FormatStrings"_sr, "Streams"_sr, "DataFile"_sr, "LocalLists"_sr, "Screens"_sr,
    "Lins"_sr, "TreeIO"_sr, "Devices"_sr, "AuxParamMantAcceptAux"_sr, "HtmlScan"_sr, "LoadSqlStruct"_sr,
    "NetSocketSend"_sr, "NetSocketRecv"_sr, "NetSocketStreamRead"_sr,
};

constexpr StrRef kUndefined = "Undefined"_sr;

// Null until a handler is installed. assertOrStop asks for the same handler through
// messageBoxHandler, so it serves failed checks as well as run errors.
MessageBoxFn gMessageBox = nullptr;

// Decimal digits of `n` into `out`, at least `width` of them; gives the length.
uint16_t writeDecimal(uint32_t n, uint16_t width, char* out) {
  // Ten places hold the largest 32-bit number; `width` must not exceed them. The digits come out
  // lowest first and are turned round at the end: 9 with width 4 is collected as "9000" and
  // written as "0009". No zero byte is added, so callers need the returned length.
  char reversed[10];
  uint16_t count = 0;
  // The body runs at least once, so 0 gives one digit rather than none.
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count < width) reversed[count++] = '0';
  for (uint16_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// The built-in message, cut at its first TAB outside quotes; empty when the
// table has no such number.
StrRef builtinMessage(uint16_t n) {
  // Narrows down to the first record whose number is not below `n`. An equal number moves `high`,
  // so a match is recognised only after the loop.
  uint16_t low = 0;
  uint16_t high = kMessageCount;
  while (low < high) {
    uint16_t middle = static_cast<uint16_t>((low + high) / 2);
    if (kMessages[middle].number < n) {
      low = static_cast<uint16_t>(middle + 1);
    } else {
      high = middle;
    }
  }
  // A number above the last record leaves `low` at the count, so that is tested before the record
  // is read.
  if (low == kMessageCount || kMessages[low].number != n) return kEmpty;
  StrRef text = kMessages[low].text;
  // Message 33 is cut after "Seguridad", where an unquoted TAB stands, while the TABs that indent
  // the entries of message 110 lie inside quotes and stay.
  uint16_t end = strFindChar(text, 0, '\t', false);
  if (end != kNotFound) text.len = end;
  return text;
}

// Message `n` as stored (language text or built-in table), not pushed; empty
// when it is missing. `code` is its four-digit number.
StrRef storedMessage(uint16_t n, StrRef code) {
  StrRef message = langRecord(code);
  // The built-in table steps in only when there is no language text. When one is present but lacks
  // the code, the result stays empty, so Spanish texts do not mix into another language.
  return strValid(message) == rc::UndefWarning ? builtinMessage(n) : message;
}

// Writes Latin-1 text to a UTF-8 stream, dropping CR so that CR LF is one line end.
void writeLatin1(FILE* stream, StrRef text) {
  char chunk[256];
  size_t used = 0;
  for (uint16_t i = 0; i < text.len; ++i) {
    uint8_t byte = text.at(i);
    if (byte == '\r') continue;
    // One Latin-1 byte can become two bytes, so the chunk is written out while fewer than two
    // places are left. This also keeps both halves of a character in one chunk.
    if (used + 2 > sizeof(chunk)) {
      std::fwrite(chunk, 1, used, stream);
      used = 0;
    }
    if (byte < 0x80) {
      chunk[used++] = static_cast<char>(byte);
    } else {
      // Latin-1 values equal the Unicode code points, so bytes from 0x80 up become a two-byte
      // sequence: 0xF3 gives 0xC3 0xB3.
      chunk[used++] = static_cast<char>(0xC0 | (byte >> 6));
      chunk[used++] = static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  std::fwrite(chunk, 1, used, stream);
}

// A recorded error stands in for 65535.
RunCode resolveCode(RunCode code) {
  // With nothing recorded the code stays 65535, which lies beyond the name table and is
  // "Undefined" for errorNameEnglish.
  if (code == rc::Undefined && errorLast().code != 0) return errorLast().code;
  return code;
}

}  // namespace

// Passing nullptr removes the handler; showRunError and assertOrStop then report on standard
// error.
void setMessageBoxHandler(MessageBoxFn fn) { gMessageBox = fn; }

MessageBoxFn messageBoxHandler() { return gMessageBox; }

StrRef msgCode(uint16_t n) {
  uint16_t mark = tempMark();
  char digits[8];
  // The width is a minimum: 7 gives "0007", while 12345 keeps its five digits.
  return tempResult(mark, StrRef{digits, writeDecimal(n, 4, digits)});
}

StrRef msgText(uint16_t n) {
  uint16_t mark = tempMark();
  char digits[8];
  StrRef code{digits, writeDecimal(n, 4, digits)};
  StrRef message = storedMessage(n, code);
  // A missing message becomes a text that names its code, so the gap shows on screen. Code that
  // must tell whether a message exists has to ask storedMessage instead, as errorMessage does.
  if (message.len == 0) message = strFillMarker("Lang code [$] not found."_sr, code);
  return tempResult(mark, message);
}

StrRef msgItem(uint16_t n, uint16_t i) {
  uint16_t mark = tempMark();
  // The item is cut from whatever msgText gives, so for a missing message it comes from the
  // placeholder text.
  StrRef message = msgText(n);
  if (RunCode code = strValid(message)) return strError(code);
  // Items count from 1; item 0 is taken as the first as well.
  return tempResult(mark, strItemSpan(message, ',', i == 0 ? 1 : i));
}

// Returns constant text without using the stack, so it still works when the stack is full;
// showRunError relies on this.
StrRef errorNameEnglish(RunCode code) {
  if (code < kFirstNamed || code - kFirstNamed >= static_cast<int>(std::size(kEnglishNames)))
    return kUndefined;
  StrRef name = kEnglishNames[code - kFirstNamed];
  // Code 183 has an empty entry and ends here as "Undefined".
  return name.len == 0 ? kUndefined : name;
}

StrRef errorAreaName(uint32_t area) {
  // Areas count from 1 and 0 means no area, so area 2 reads entry 1, "STRINGASSIGN". An unknown
  // area gives the empty text, which errorMessage replaces by the number.
  if (area == 0 || area > std::size(kAreaNames)) return kEmpty;
  return kAreaNames[area - 1];
}

StrRef errorName(RunCode code) {
  uint16_t mark = tempMark();
  if (code < kFirstNamed) return tempResult(mark, kUndefined);
  // Message 0 lists the names from code 122 on: code 122 is item 1 and code 145 is item 24,
  // "OUTOFMEMORY" in the built-in text.
  StrRef name = msgItem(0, static_cast<uint16_t>(code - 121));
  if (RunCode failure = strValid(name)) return strError(failure);
  // A list with an empty place for this code falls back to the English name.
  if (name.len == 0) name = errorNameEnglish(code);
  return tempResult(mark, name);
}

StrRef errorText(RunCode code) {
  code = resolveCode(code);
  uint16_t mark = tempMark();
  if (code == 0 || code == rc::Completed) return msgText(5);
  // The codes below 120 are warnings, and the code itself is the item number in message 23. With
  // the built-in texts code 2 gives "Precaución :Fin de fichero".
  if (code < rc::Completed) {
    StrRef head = msgText(8);
    StrRef item = msgItem(23, code);
    // Codes 3 and 4 have empty items in the built-in text, so the heading stands alone without a
    // colon.
    if (item.len == 0) return tempResult(mark, head);
    // Both parts are checked before the build starts, so a failure is returned as its code rather
    // than joined into the text.
    RunCode failure = strValid(head);
    if (failure == 0) failure = strValid(item);
    if (failure) {
      tempRelease(mark);
      return strError(failure);
    }
    StrBuild build = strBuildStart();
    strBuildAdd(build, head);
    strBuildByte(build, ':');
    strBuildAdd(build, item);
    return tempResult(mark, strBuildEnd(build));
  }
  // For these two codes the stored detail is the message itself. Without a detail they go on to
  // errorName, where 121 lies below the named codes and gives "Undefined".
  if (code == 121 || code == rc::BadUserData) {
    StrRef detail = errorDetailText();
    if (detail.len != 0) return tempResult(mark, detail);
  }
  return errorName(code);
}

StrRef errorNumbered(RunCode code, StrRef text) {
  uint16_t mark = tempMark();
  // An invalid text still carries a code. The detail text takes its place, and its code is used as
  // the number when the caller gave 0.
  RunCode carried = strValid(text);
  if (carried) text = errorDetailText();
  RunCode number = code != 0 ? code : carried;
  // With neither code there is no error to number, and the text goes back without a prefix.
  if (number == 0) return tempResult(mark, text);
  char digits[8];
  StrBuild build = strBuildStart();
  strBuildAdd(build, "Error #"_sr);
  // Width 1 adds no leading zeros: code 164 with the text "x" gives "Error #164.x".
  strBuildAdd(build, StrRef{digits, writeDecimal(number, 1, digits)});
  if (text.len != 0) {
    strBuildByte(build, '.');
    strBuildAdd(build, text);
  }
  return tempResult(mark, strBuildEnd(build));
}

StrRef errorMessage(RunCode code) {
  code = resolveCode(code);
  uint16_t mark = tempMark();
  StrRef text = errorText(code);
  if (RunCode failure = strValid(text)) return strError(failure);
  // Completion, warnings, a user's cancel and bad user data are shown plainly, without prefix,
  // area or detail. For bad user data errorText has already used the detail, which would otherwise
  // appear twice.
  if (code <= rc::UserCanceled || code == rc::BadUserData) return text;

  // Without message 0009 the numbered form stands in for the prefix.
  char prefixDigits[8];
  // Asks storedMessage because msgText would hide a missing message 9 behind its placeholder, and
  // the test below would not see the gap.
  StrRef prefix = storedMessage(9, StrRef{prefixDigits, writeDecimal(9, 4, prefixDigits)});
  if (prefix.len == 0) {
    text = errorNumbered(code, text);
    if (RunCode failure = strValid(text)) {
      tempRelease(mark);
      return strError(failure);
    }
  }
  // The area and the detail come from the recorded error state and not from `code`, so the message
  // has to be built before another error is recorded.
  ErrorState last = errorLast();
  char digits[12];
  StrRef areaName = errorAreaName(last.area);
  // An area without a name is shown by number, so area 40 gives "(40)". Area 0 also gets a digit
  // here, but the test below leaves it out.
  if (areaName.len == 0) areaName = StrRef{digits, writeDecimal(last.area, 1, digits)};
  StrRef detail = errorDetailText();

  // With the built-in texts, code 164, area 20 and the detail "x.dat" give "Error Fichero no
  // encontrado(DataFile): x.dat". The blank after "Error" belongs to message 9.
  StrBuild build = strBuildStart();
  strBuildAdd(build, prefix);
  strBuildAdd(build, text);
  if (last.area != 0) {
    strBuildByte(build, '(');
    strBuildAdd(build, areaName);
    strBuildByte(build, ')');
  }
  if (detail.len != 0) {
    strBuildAdd(build, ": "_sr);
    strBuildAdd(build, detail);
  }
  return tempResult(mark, strBuildEnd(build));
}

RunCode showRunError(RunCode code) {
  code = resolveCode(code);
  uint16_t mark = tempMark();
  StrRef text = errorMessage(code);
  // If the full message cannot be built, for instance on a full stack, the constant English name
  // is shown, so the error is still reported.
  if (strValid(text) || text.len == 0) text = errorNameEnglish(code);
  bool isError = code >= rc::FirstError;
  StrRef caption = msgText(isError ? 13 : 12);
  // A missing caption must not keep the text from being shown.
  if (strValid(caption)) caption = kEmpty;

  // A box that cannot be shown (no display) must not swallow the error.
  RunCode shown = rc::ScreenEnviron;
  // The handler's own result replaces the preset code, so a box that reports failure is treated
  // like having no handler: the text goes to standard error, warnings included.
  if (gMessageBox != nullptr) shown = gMessageBox(text, caption, isError ? msgStyle::Stop : msgStyle::Warning);
  // Errors reach standard error also when a box showed them: a unit's
  // journal keeps them.
  if (shown >= rc::FirstError || isError) {
    // Caption and text are converted to UTF-8 for the stream, while logWrite below receives the
    // text unconverted.
    writeLatin1(stderr, caption);
    std::fputs(": ", stderr);
    writeLatin1(stderr, text);
    std::fputc('\n', stderr);
  }
  if (isError) logWrite(text);
  // Cleared only after the text has been built, shown and logged, so that this detail does not
  // turn up in the message of a later error.
  listSet(list::Language, lang9::ErrorDetail, kEmpty);
  // The text and caption may lie on the stack, so it is released after their last use.
  tempRelease(mark);
  return 0;
}
