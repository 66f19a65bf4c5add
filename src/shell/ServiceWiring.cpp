#include "ServiceWiring.h"

#include "Menu.h"
#include "engine/MixerModule.h"

void installServices()
{
    MenuServices& svc = Menu::services();
    svc.openMixer = [] { MixerModule::OpenMixer(0); };
    svc.closeMixer = [] { MixerModule::CloseMixer(); };
}
