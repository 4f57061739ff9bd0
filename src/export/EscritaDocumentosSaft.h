#pragma once

class EscritorSaft;
struct SaftDocumento;
struct SaftRecibo;

// The source documents as elements: a sales document (Invoice), a table
// consultation (WorkDocument) and a receipt (Payment), lines included.
void escreverFatura(EscritorSaft &w, const SaftDocumento &d);
void escreverConsulta(EscritorSaft &w, const SaftDocumento &d);
void escreverRecibo(EscritorSaft &w, const SaftRecibo &r);
