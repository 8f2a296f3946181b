// The catalogues of FTP sites and agenda names: fixed tables of 256 slots,
// loaded at start-up and written back to the main settings file after every
// change.
#pragma once

#include "config/text_slots.h"

struct UiWindow;

constexpr size_t MAX_FTP_SITES = 256;
constexpr size_t MAX_AGENDAS = 256;

extern TextSlot FTPSites[MAX_FTP_SITES];
extern TextSlot Agendas[MAX_AGENDAS];

// The current FTP site (at most 63 characters) and the current agenda.
extern char szLastFTP[64];
extern char szLastAgenda[256];

// Used when the settings name no FTP site at all.
extern const char *const szBuiltInFTPHost;

void LoadCatalogues();
void LoadFTPSites();
void LoadAgendas();
bool AddFTP(const char *name);
void DeleteFTP(const char *name);
void SaveFTPSites();
void FillFTPSiteList(UiWindow *dlg);
bool AddAgenda(const char *name);
void DeleteAgenda(const char *name);
void SaveAgendas();
void CopyAgenda(const char *newName);
// Refills list 107; withSteps leaves out agendas that have no steps.
void FillAgendaList(UiWindow *dlg, bool withSteps);
// True when the agenda's section has a "Step0".
bool AgendaHasSteps(const char *name);
void FreeCatalogues();
