#pragma once

// Opens the notice that the unstake is done and the deposit is back in the balance.
class ShowUnstakedSuccessAlert {
public:
    static void showUnstakedSuccessAlert();
};
